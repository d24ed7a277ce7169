#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <vector>

#include "dos/internal.h"
#include "testing/temp_tree.h"
#include "testing/unprivileged.h"

namespace dos {
namespace {

using testing::MapTree;
using testing::RunInChild;
using testing::RunUnprivileged;
using testing::TempTree;

ino_t InodeOf(const std::string& host) {
    struct stat st;
    EXPECT_EQ(lstat(host.c_str(), &st), 0) << host;
    return st.st_ino;
}

// Makes writes past `bytes` fail as a full disk would (in a forked child).
void LimitFileSize(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = {bytes, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &small);
}

size_t EntriesIn(const std::string& host) {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(host), {}));
}

std::vector<std::string> ReadAll(const char* dosPath, size_t max, bool ctrlZ = false) {
    TextFile f;
    EXPECT_TRUE(f.Open(dosPath, TextFile::Mode::kRead, ctrlZ));
    std::vector<std::string> lines;
    std::string line;
    while (f.ReadLine(line, max)) lines.push_back(line);
    EXPECT_FALSE(f.Error());
    EXPECT_TRUE(f.Close());
    return lines;
}

TEST(TextFile, ReadsDosLinesInPiecesOfTheGivenSize) {
    TempTree tree;
    MapTree(tree);
    tree.Write("set.sys", "1AC\r\n" + std::string(100, 'x') + "\r\nlone\rcr\r\nlast");
    const auto lines = ReadAll("C:\\SET.SYS", 80);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "1AC\n");
    EXPECT_EQ(lines[1], std::string(79, 'x'));  // 79 characters, no line feed
    EXPECT_EQ(lines[2], std::string(21, 'x') + "\n");
    EXPECT_EQ(lines[3], "lone\rcr\n");  // a CR without LF stays
    EXPECT_EQ(lines[4], "last");

    // A CR LF that straddles the piece boundary is still one line feed.
    tree.Write("edge.txt", std::string(78, 'y') + "\r\nz\r\n");
    const auto edge = ReadAll("C:\\edge.txt", 80);
    ASSERT_EQ(edge.size(), 2u);
    EXPECT_EQ(edge[0], std::string(78, 'y') + "\n");
    EXPECT_EQ(edge[1], "z\n");
}

// What a read gives, worked out one byte at a time: at most `max` - 1
// characters, CR LF as one line feed, a line feed ending the piece, and (when
// asked) a Ctrl-Z ending the data.
std::vector<std::string> ReferencePieces(const std::string& bytes, size_t max, bool ctrlZ) {
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (ctrlZ && bytes[i] == '\x1A') break;
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        text += bytes[i];
    }
    std::vector<std::string> pieces;
    for (size_t pos = 0; pos < text.size();) {
        size_t n = 0;
        while (pos + n < text.size() && n < max - 1) {
            if (text[pos + n++] == '\n') break;
        }
        pieces.push_back(text.substr(pos, n));
        pos += n;
    }
    return pieces;
}

// Long runs are taken a block at a time: the pieces are those of a read
// byte by byte, wherever a line end, a CR alone or a Ctrl-Z falls against the
// piece size and the 64 KiB the file is read in.
TEST(TextFile, PiecesAreTheSameWhereverTheyMeetTheBuffer) {
    TempTree tree;
    MapTree(tree);
    const size_t kBlock = 64 * 1024;
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string mixed;
    uint32_t seed = 7;
    for (int i = 0; i < 4000; ++i) {
        seed = seed * 1103515245 + 12345;
        const size_t run = (seed >> 8) % 200;
        mixed += std::string(run, static_cast<char>('a' + i % 26));
        static const char* const kEnds[] = {"\r\n", "\n", "\r", "\r\r\n", "\x1A", ""};
        mixed += kEnds[(seed >> 20) % 6];
    }
    const Case cases[] = {
        {"CR LF across the block end", std::string(kBlock - 1, 'x') + "\r\nnext\r\n"},
        {"CR alone at the block end", std::string(kBlock - 1, 'x') + "\rnext"},
        {"line end at the block end", std::string(kBlock - 1, 'x') + "\nnext"},
        {"one line of three blocks", std::string(3 * kBlock + 5, 'x')},
        {"Ctrl-Z after a block", std::string(kBlock, 'x') + "\x1Amore"},
        {"mixed runs and ends", mixed},
    };
    for (const Case& c : cases) {
        tree.Write("piece.txt", c.bytes);
        for (const size_t max : {size_t{2}, size_t{3}, size_t{80}, size_t{81}, kBlock + 3}) {
            for (const bool ctrlZ : {false, true}) {
                EXPECT_EQ(ReadAll("C:\\piece.txt", max, ctrlZ),
                          ReferencePieces(c.bytes, max, ctrlZ))
                    << c.what << ", pieces of " << max << (ctrlZ ? ", Ctrl-Z ends" : "");
            }
        }
    }
}

TEST(TextFile, CtrlZEndsTheDataOnlyWhenAsked) {
    TempTree tree;
    MapTree(tree);
    tree.Write("INSTALL.DAT", "one\r\ntw\x1Ao\r\nthree\r\n");
    EXPECT_EQ(ReadAll("C:\\INSTALL.DAT", 81, true), (std::vector<std::string>{"one\n", "tw"}));
    EXPECT_EQ(ReadAll("C:\\INSTALL.DAT", 81, false),
              (std::vector<std::string>{"one\n", "tw\x1Ao\n", "three\n"}));

    // Once the end is found every later read finds it again.
    TextFile f;
    ASSERT_TRUE(f.Open("C:\\INSTALL.DAT", TextFile::Mode::kRead, true));
    std::string line;
    while (f.ReadLine(line, 81)) {
    }
    EXPECT_FALSE(f.ReadLine(line, 81));
    EXPECT_EQ(line, "");
}

TEST(TextFile, RefusesWhatItCannotDo) {
    TempTree tree({"dir/", "file.txt"});
    MapTree(tree);
    TextFile f;
    EXPECT_FALSE(f.Open("C:\\missing.txt", TextFile::Mode::kRead));
    EXPECT_FALSE(f.Open("C:\\dir", TextFile::Mode::kRead));
    EXPECT_FALSE(f.Open("C:\\dir", TextFile::Mode::kWrite));
    EXPECT_FALSE(f.Open("C:\\nodir\\new.txt", TextFile::Mode::kWrite));
    EXPECT_FALSE(f.Open("Q:\\x", TextFile::Mode::kRead));
    EXPECT_FALSE(f.IsOpen());
    EXPECT_FALSE(f.Close());

    ASSERT_TRUE(f.Open("C:\\file.txt", TextFile::Mode::kRead));
    EXPECT_FALSE(f.Open("C:\\file.txt", TextFile::Mode::kRead));  // already open
    EXPECT_FALSE(f.Write("x"));
    std::string line;
    EXPECT_FALSE(f.ReadLine(line, 1));  // a one-byte piece holds nothing
    EXPECT_TRUE(f.ReadLine(line, 80));
    EXPECT_EQ(line, "file.txt");
    EXPECT_TRUE(f.Close());
}

TEST(TextFile, WriteReplacesTheFileOnlyWhenClosed) {
    TempTree tree;
    MapTree(tree);
    tree.Write("trovel2.sys", "old\r\n");
    chmod(tree.Host("trovel2.sys").c_str(), 0640);
    {
        TextFile f;
        ASSERT_TRUE(f.Open("C:\\TROVEL2.SYS", TextFile::Mode::kWrite));
        ASSERT_TRUE(f.Write("1C\n*.TXT\n"));
        EXPECT_EQ(tree.Read("trovel2.sys"), "old\r\n");
        EXPECT_TRUE(f.Close());
        EXPECT_FALSE(f.Error());
    }
    EXPECT_EQ(tree.Read("trovel2.sys"), "1C\r\n*.TXT\r\n");
    struct stat st;
    ASSERT_EQ(stat(tree.Host("trovel2.sys").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    EXPECT_EQ(EntriesIn(tree.Host()), 1u);
}

TEST(TextFile, OnlyCloseCommitsAWrite) {
    TempTree tree;
    MapTree(tree);
    const std::string old = "1ACD\r\n*.DOC\r\n*.TXT\r\n";
    tree.Write("trovel2.sys", old);
    tree.Write("AUTOEXEC.BAT", "@ECHO OFF\r\n");
    {
        // Left open, as when an exception leaves the handler after one line.
        TextFile f;
        ASSERT_TRUE(f.Open("C:\\TROVEL2.SYS", TextFile::Mode::kWrite));
        ASSERT_TRUE(f.Write("0C\n"));
        TextFile a;
        ASSERT_TRUE(a.Open("C:\\AUTOEXEC.BAT", TextFile::Mode::kAppend));
        ASSERT_TRUE(a.Write("PATH %PATH%;C:\\TROVEL\n"));
        TextFile n;
        ASSERT_TRUE(n.Open("C:\\new.sys", TextFile::Mode::kWrite));
        ASSERT_TRUE(n.Write("a\n"));
    }
    TextFile f;
    ASSERT_TRUE(f.Open("C:\\TROVEL2.SYS", TextFile::Mode::kWrite));
    ASSERT_TRUE(f.Write("0C\n"));
    f.Abandon();
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(tree.Read("trovel2.sys"), old);
    EXPECT_EQ(tree.Read("AUTOEXEC.BAT"), "@ECHO OFF\r\n");
    EXPECT_FALSE(tree.Exists("new.sys"));
    EXPECT_EQ(EntriesIn(tree.Host()), 2u);  // no temporary file left
}

// A text ends at its first Ctrl-Z for DOS and for every reader that stops at
// it: appended lines go before it, and it with whatever follows stays after
// them. Beside the file and, in a folder that takes no new file, in place.
TEST(TextFile, AppendGoesBeforeTheFirstCtrlZ) {
    TempTree tree({"rw/", "ro/"});
    MapTree(tree);
    struct Case {
        std::string old, after;
    };
    const Case cases[] = {
        {"old\r\n\x1a", "old\r\nnew\r\n\x1a"},
        {"\x1a", "new\r\n\x1a"},
        {"old\r\n\x1a\x1a", "old\r\nnew\r\n\x1a\x1a"},
        {"old\r\n\x1aJUNK", "old\r\nnew\r\n\x1aJUNK"},  // not the last byte
        {"a\x1a b\r\n\x1a", "anew\r\n\x1a b\r\n\x1a"},
        {"old\r\n", "old\r\nnew\r\n"},
    };
    for (const char* dir : {"rw", "ro"}) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            tree.Write(std::string(dir) + "/" + std::to_string(i) + ".bat", cases[i].old);
        }
    }
    chmod(tree.Host("ro").c_str(), 0555);
    RunUnprivileged(tree, [&] {
        for (const char* dir : {"rw", "ro"}) {
            for (size_t i = 0; i < std::size(cases); ++i) {
                TextFile f;
                const std::string name =
                    "C:\\" + std::string(dir) + "\\" + std::to_string(i) + ".BAT";
                ASSERT_TRUE(f.Open(name, TextFile::Mode::kAppend)) << name;
                EXPECT_TRUE(f.Write("new\n"));
                EXPECT_TRUE(f.Close()) << name;
            }
        }
    });
    chmod(tree.Host("ro").c_str(), 0755);
    for (const char* dir : {"rw", "ro"}) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            const std::string file = std::string(dir) + "/" + std::to_string(i) + ".bat";
            EXPECT_EQ(tree.Read(file), cases[i].after) << file;
        }
    }
}

TEST(TextFile, AFailedWriteLeavesTheOldFileWhole) {
    TempTree tree;
    MapTree(tree);
    const std::string old = "1ACD\r\n*.DOC\r\n";
    tree.Write("trovel2.sys", old);

    // A file-size limit makes the writes fail as a full disk would.
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &small);

    TextFile f;
    ASSERT_TRUE(f.Open("C:\\trovel2.sys", TextFile::Mode::kWrite));
    f.Write(std::string(100000, 'x') + "\n");  // larger than the buffer: written at once
    f.Write("more\n");
    const bool closed = f.Close();

    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(closed);
    EXPECT_TRUE(f.Error());
    EXPECT_EQ(tree.Read("trovel2.sys"), old);
    EXPECT_EQ(EntriesIn(tree.Host()), 1u);
}

TEST(TextFile, AppendAddsToTheEndAndCreatesAMissingFile) {
    TempTree tree;
    MapTree(tree);
    tree.Write("AUTOEXEC.BAT", "@ECHO OFF");
    for (const char* name : {"C:\\autoexec.bat", "C:\\NEW.BAT"}) {
        TextFile f;
        ASSERT_TRUE(f.Open(name, TextFile::Mode::kAppend)) << name;
        EXPECT_TRUE(f.Write("PATH %PATH%;C:\\EXAMPLE\n"));
        EXPECT_TRUE(f.Close());
    }
    EXPECT_EQ(tree.Read("AUTOEXEC.BAT"), "@ECHO OFFPATH %PATH%;C:\\EXAMPLE\r\n");
    EXPECT_EQ(tree.Read("NEW.BAT"), "PATH %PATH%;C:\\EXAMPLE\r\n");
}

TEST(TextFile, AFailedAppendLeavesTheOldFileWhole) {
    TempTree tree({"ro/"});
    MapTree(tree);
    const std::string old = "@ECHO OFF\r\nPROMPT $P$G";
    tree.Write("AUTOEXEC.BAT", old);
    tree.Write("ro/AUTOEXEC.BAT", old);
    chmod(tree.Host("ro").c_str(), 0555);  // written in place there
    RunUnprivileged(tree, [&] {
        LimitFileSize(64);
        for (const char* name : {"C:\\AUTOEXEC.BAT", "C:\\RO\\AUTOEXEC.BAT"}) {
            TextFile f;
            ASSERT_TRUE(f.Open(name, TextFile::Mode::kAppend)) << name;
            f.Write("\nPATH %PATH%;C:\\TROVEL" + std::string(100, '\\') + "\n");
            EXPECT_FALSE(f.Close()) << name;
        }
        EXPECT_EQ(tree.Read("AUTOEXEC.BAT"), old);
        EXPECT_EQ(tree.Read("ro/AUTOEXEC.BAT"), old);
        EXPECT_EQ(EntriesIn(tree.Host()), 2u);
    });
    chmod(tree.Host("ro").c_str(), 0755);
}

// Writes the file `rel` of the tree through its own name on a disk that has
// no room left: what does not fit is never begun, what fits is written.
void WriteInPlaceOnAFullDisk(const TempTree& tree, const std::string& rel, const std::string& old) {
    std::string dosPath = "C:\\" + rel;
    std::replace(dosPath.begin(), dosPath.end(), '/', '\\');
    struct Case {
        TextFile::Mode mode;
        std::string text;
        bool fits;
    };
    const Case cases[] = {
        {TextFile::Mode::kWrite, "1C\n*." + std::string(6000, 'L') + "\n", false},
        {TextFile::Mode::kAppend, "*." + std::string(200, 'A') + "\n", false},
        {TextFile::Mode::kWrite, "0C\n*.TXT\n", true},  // shorter: the old blocks hold it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 12));
        TextFile f;
        ASSERT_TRUE(f.Open(dosPath, c.mode));
        EXPECT_TRUE(f.Write(c.text));
        EXPECT_EQ(f.Close(), c.fits);
        if (!c.fits) {
            EXPECT_TRUE(tree.Read(rel) == old) << "the file changed";
        }
    }
    EXPECT_EQ(tree.Read(rel), "0C\r\n*.TXT\r\n");
}

// The settings file is the user's, its folder takes no new file, and the disk
// is full: the old file stays whole, byte for byte, when the new one does not
// fit.
TEST(TextFile, AFullDiskLeavesAFileWrittenInPlaceAsItWas) {
    const std::string old = "1C\r\n" + std::string(4018, 'H') + "\r\n";  // 4,024 bytes
    TempTree tree({"ro/"});
    tree.Write("ro/TROVEL2.SYS", old);
    chmod(tree.Host("ro").c_str(), 0555);
    MapTree(tree);
    // A file-size limit stops the writes as a full disk does.
    RunUnprivileged(tree, [&] {
        LimitFileSize(4096);
        WriteInPlaceOnAFullDisk(tree, "ro/TROVEL2.SYS", old);
    });
    chmod(tree.Host("ro").c_str(), 0755);
    if (!testing::CanOwnMounts()) return;  // no memory disk without CAP_SYS_ADMIN

    // A 256 KiB memory disk filled to the last byte.
    RunInChild([&] {
        ASSERT_TRUE(testing::OwnMounts());
        const std::string disk = tree.Host("disk");
        std::filesystem::create_directories(disk);
        ASSERT_TRUE(testing::MountSmallDisk(disk, "256k"));
        tree.Write("disk/TROVEL2.SYS", old);
        testing::FillDisk(disk);
        if (geteuid() == 0) {
            ASSERT_EQ(testing::DropToNobody(tree), "");
        }
        ASSERT_EQ(chmod(disk.c_str(), 0555), 0);
        WriteInPlaceOnAFullDisk(tree, "disk/TROVEL2.SYS", old);
    });
}

TEST(TextFile, WritingFollowsTheFilesOwnPermission) {
    TempTree tree({"ro/", "rw/"});
    MapTree(tree);
    struct Case {
        const char* file;  // in the tree
        mode_t mode;
        TextFile::Mode open;
        bool opens;
        const char* after;  // the file's bytes afterwards
    };
    const Case cases[] = {
        // A writable file in a folder that takes no new file: written in place.
        {"ro/w.sys", 0644, TextFile::Mode::kWrite, true, "new\r\n"},
        {"ro/a.bat", 0644, TextFile::Mode::kAppend, true, "old\r\nnew\r\n"},
        // A file that cannot be opened for writing stays as it is.
        {"rw/readonly.sys", 0444, TextFile::Mode::kWrite, false, "old\r\n"},
        {"rw/readonly.bat", 0444, TextFile::Mode::kAppend, false, "old\r\n"},
        {"rw/none.sys", 0000, TextFile::Mode::kWrite, false, "old\r\n"},
        // A writable file in a writable folder: beside, then renamed.
        {"rw/w.sys", 0640, TextFile::Mode::kWrite, true, "new\r\n"},
        {"rw/a.bat", 0604, TextFile::Mode::kAppend, true, "old\r\nnew\r\n"},
    };
    for (const Case& c : cases) {
        tree.Write(c.file, "old\r\n");
        chmod(tree.Host(c.file).c_str(), c.mode);
    }
    std::vector<ino_t> inodes;
    for (const Case& c : cases) inodes.push_back(InodeOf(tree.Host(c.file)));
    chmod(tree.Host("ro").c_str(), 0555);
    RunUnprivileged(tree, [&] {
        for (const Case& c : cases) {
            TextFile f;
            EXPECT_EQ(f.Open("C:\\" + std::string(c.file), c.open), c.opens) << c.file;
            if (f.IsOpen()) {
                EXPECT_TRUE(f.Write("new\n")) << c.file;
                EXPECT_TRUE(f.Close()) << c.file;
            }
        }
        // A file that cannot be read reads as absent; a new name in a folder
        // that takes no new file cannot be opened.
        TextFile f;
        EXPECT_FALSE(f.Open("C:\\RW\\NONE.SYS", TextFile::Mode::kRead));
        EXPECT_FALSE(f.Open("C:\\RO\\NEW.SYS", TextFile::Mode::kWrite));
        EXPECT_FALSE(f.Open("C:\\RO\\NEW.BAT", TextFile::Mode::kAppend));
    });
    chmod(tree.Host("ro").c_str(), 0755);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(tree.Read(c.file), c.after) << c.file;
        struct stat st;
        ASSERT_EQ(stat(tree.Host(c.file).c_str(), &st), 0) << c.file;
        EXPECT_EQ(st.st_mode & 07777, c.mode) << c.file;
        if (std::string(c.file).rfind("ro/", 0) == 0) {
            EXPECT_EQ(st.st_ino, inodes[i]) << c.file;  // the same file, written in place
        }
    }
    EXPECT_EQ(EntriesIn(tree.Host("ro")), 2u);
    EXPECT_EQ(EntriesIn(tree.Host("rw")), 5u);
}

TEST(TextFile, TheNewFileKeepsTheOldOnesOwner) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    TempTree tree;
    MapTree(tree);
    tree.Write("trovel2.sys", "old\r\n");
    ASSERT_EQ(chown(tree.Host("trovel2.sys").c_str(), 65534, 65534), 0);
    TextFile f;
    ASSERT_TRUE(f.Open("C:\\TROVEL2.SYS", TextFile::Mode::kWrite));
    ASSERT_TRUE(f.Write("new\n"));
    ASSERT_TRUE(f.Close());
    struct stat st;
    ASSERT_EQ(stat(tree.Host("trovel2.sys").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(tree.Read("trovel2.sys"), "new\r\n");
}

TEST(TextFile, NeverWritesThroughALink) {
    TempTree tree({"outside/", "dest/"});
    MapTree(tree, "", "dest");
    tree.Write("outside/secret", "secret\n");
    tree.Write("outside/autoexec", "@ECHO OFF\r\n");
    chmod(tree.Host("outside/secret").c_str(), 0600);
    std::filesystem::create_symlink(tree.Host("outside/secret"), tree.Host("dest/instjunk"));
    std::filesystem::create_symlink(tree.Host("outside/autoexec"), tree.Host("dest/AUTOEXEC.BAT"));
    std::filesystem::create_symlink(tree.Host("outside/gone"), tree.Host("dest/dangling.bat"));

    const std::pair<const char*, TextFile::Mode> opens[] = {
        {"D:\\instjunk", TextFile::Mode::kWrite},
        {"D:\\AUTOEXEC.BAT", TextFile::Mode::kAppend},
        {"D:\\DANGLING.BAT", TextFile::Mode::kAppend},
    };
    for (const auto& [name, mode] : opens) {
        TextFile f;
        ASSERT_TRUE(f.Open(name, mode)) << name;
        EXPECT_TRUE(f.Write("PATH C:\\TROVEL\n")) << name;
        EXPECT_TRUE(f.Close()) << name;
    }
    // The files the links named are untouched; the names hold the new files.
    EXPECT_EQ(tree.Read("outside/secret"), "secret\n");
    EXPECT_EQ(tree.Read("outside/autoexec"), "@ECHO OFF\r\n");
    EXPECT_FALSE(tree.Exists("outside/gone"));
    EXPECT_EQ(EntriesIn(tree.Host("outside")), 2u);
    for (const char* name : {"dest/instjunk", "dest/AUTOEXEC.BAT", "dest/dangling.bat"}) {
        EXPECT_FALSE(std::filesystem::is_symlink(tree.Host(name))) << name;
    }
    EXPECT_EQ(tree.Read("dest/instjunk"), "PATH C:\\TROVEL\r\n");
    EXPECT_EQ(tree.Read("dest/AUTOEXEC.BAT"), "@ECHO OFF\r\nPATH C:\\TROVEL\r\n");
    EXPECT_EQ(tree.Read("dest/dangling.bat"), "PATH C:\\TROVEL\r\n");
    EXPECT_EQ(EntriesIn(tree.Host("dest")), 3u);
}

TEST(TextFile, OpensOnlyRegularFilesAndNeverWaits) {
    TempTree tree;
    MapTree(tree);
    ASSERT_EQ(mkfifo(tree.Host("fifo").c_str(), 0666), 0);
    std::filesystem::create_symlink(tree.Host("fifo"), tree.Host("tofifo.sys"));
    std::filesystem::create_symlink("/dev/zero", tree.Host("zero.bat"));
    std::filesystem::create_symlink("/dev/null", tree.Host("null.dat"));
    RunInChild([&] {
        alarm(20);  // a blocking open or an endless read ends the child
        for (const char* name : {"C:\\FIFO", "C:\\TOFIFO.SYS", "C:\\ZERO.BAT", "C:\\NULL.DAT"}) {
            TextFile f;
            EXPECT_FALSE(f.Open(name, TextFile::Mode::kRead)) << name;
            EXPECT_FALSE(f.Open(name, TextFile::Mode::kAppend)) << name;
        }
        TextFile f;
        EXPECT_FALSE(f.Open("C:\\FIFO", TextFile::Mode::kWrite));
    });
    EXPECT_TRUE(std::filesystem::is_fifo(tree.Host("fifo")));
    EXPECT_TRUE(std::filesystem::is_symlink(tree.Host("zero.bat")));
}

}  // namespace
}  // namespace dos
