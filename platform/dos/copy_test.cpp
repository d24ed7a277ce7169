/*
 * Runs CopyFile on real files in temporary trees and then checks the host side: bytes, permission
 * bits, allocated blocks, links and the number of folder entries. MapTree or Init points the DOS
 * drives at a tree first, since CopyFile resolves its DOS paths through that map. Entry counts
 * show whether a temporary file was left behind. The mode tests change the umask, which the whole
 * process shares, and put it back within each case.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "dos/internal.h"
#include "testing/temp_tree.h"
#include "testing/unprivileged.h"

namespace dos {
namespace {

using testing::MapTree;
using testing::TempTree;

// Keeps the set-id and sticky bits as well as the nine permission bits, so a copy that gained one
// of them would not compare equal.
mode_t ModeOf(const std::string& host) {
    struct stat st;
    EXPECT_EQ(stat(host.c_str(), &st), 0) << host;
    return st.st_mode & 07777;
}

size_t EntriesIn(const std::string& host) {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(host), {}));
}

TEST(CopyFile, CopiesContentAndPermissionBitsOverAnExistingFile) {
    TempTree tree({"dist/", "dest/"});
    MapTree(tree);
    tree.Write("dist/TV", std::string(300000, 'p'));  // more than one buffer
    chmod(tree.Host("dist/TV").c_str(), 0751);
    tree.Write("dest/tv", "old");

    std::string error;
    ASSERT_TRUE(CopyFile("C:\\DIST\\TV", "C:\\DEST\\TV", error)) << error;
    EXPECT_EQ(tree.Read("dest/tv"), std::string(300000, 'p'));  // found ignoring case
    EXPECT_EQ(ModeOf(tree.Host("dest/tv")), 0751u);
    EXPECT_EQ(EntriesIn(tree.Host("dest")), 1u);  // no temporary file left

    ASSERT_TRUE(CopyFile("C:\\DIST\\TV", "C:\\DEST\\TV2", error)) << error;
    EXPECT_EQ(ModeOf(tree.Host("dest/TV2")), 0751u);
}

// A sparse file: holes and stretches of data, a hole at each end.
struct SparseFile {
    // Must reach at least the end of the last piece, because WriteSparse cuts or extends the file
    // to this length.
    off_t size;
    std::vector<std::pair<off_t, std::string>> data;
};

// Gives the same irregular bytes for the same seed, so data at a wrong offset shows up. The top
// byte of each state is taken because the low bits of such a generator repeat after short periods.
std::string Pattern(size_t size, int seed) {
    std::string bytes(size, '\0');
    uint32_t x = static_cast<uint32_t>(seed) * 2654435761u + 1;
    for (char& c : bytes) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

void WriteSparse(const std::string& host, const SparseFile& file) {
    const int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << host;
    for (const auto& [at, bytes] : file.data) {
        ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
    }
    // Makes the hole at the end, which no write reaches: the last piece of the sparse file ends at
    // 12 MiB + 105, and its size is 24 MiB.
    ASSERT_EQ(ftruncate(fd, file.size), 0);
    close(fd);
}

// Copies from the same file system (the kernel copies) and from another one
// (the buffer copies): the same bytes, and the holes stay holes.
TEST(CopyFile, CopiesEveryByteAndKeepsTheHoles) {
    TempTree tree({"dest/"});
    const TempTree shmTree("/dev/shm", {});
    const std::string shm = shmTree.Host();
    DriveMap map;
    // The map is indexed from A = 0, so 2 is C: and 18 is S:.
    map.host[2] = tree.Host();
    map.host[18] = shm;
    Init(map, tree.Host());
    const off_t kMiB = 1 << 20;
    const SparseFile sparse{24 * kMiB,
                            {{4 * kMiB, Pattern(300000, 1)}, {12 * kMiB + 5, Pattern(100, 2)}}};
    const SparseFile dense{3 * kMiB + 7, {{0, Pattern(3 * kMiB + 7, 3)}}};
    const SparseFile empty{0, {}};
    for (const char* drive : {"C", "S"}) {
        const std::string dir = drive[0] == 'C' ? tree.Host() : std::string(shm);
        int n = 0;
        for (const SparseFile* file : {&sparse, &dense, &empty}) {
            SCOPED_TRACE(std::string(drive) + " file " + std::to_string(n));
            const std::string name = "F" + std::to_string(n++);
            WriteSparse(dir + "/" + name, *file);
            std::string error;
            ASSERT_TRUE(CopyFile(std::string(drive) + ":\\" + name, "C:\\DEST\\" + name, error))
                << error;
            std::string want(static_cast<size_t>(file->size), '\0');
            for (const auto& [at, bytes] : file->data)
                want.replace(static_cast<size_t>(at), bytes.size(), bytes);
            // A plain == keeps a failure from printing files of up to 24 MiB.
            EXPECT_TRUE(tree.Read("dest/" + name) == want) << "the bytes differ";
            // st_blocks counts units of 512 bytes. For the sparse file the limit is 300100 +
            // 131072 = 431172 bytes, so filling even the first 4 MiB hole would exceed it.
            struct stat st;
            ASSERT_EQ(stat(tree.Host("dest/" + name).c_str(), &st), 0);
            size_t dataSize = 0;
            for (const auto& [at, bytes] : file->data) dataSize += bytes.size();
            // Allocated: the data, rounded up to blocks, and no more.
            EXPECT_LE(st.st_blocks * 512, static_cast<off_t>(dataSize) + 2 * 65536)
                << "holes filled";
        }
    }
}

TEST(CopyFile, NeverCopiesAFileOntoItself) {
    TempTree tree({"AUTOEXEC"});
    MapTree(tree);
    // CopyFile compares device and inode after following links, so the hard link, the symbolic
    // link and the lower-case spelling all count as the source itself.
    ASSERT_EQ(link(tree.Host("AUTOEXEC").c_str(), tree.Host("HARD").c_str()), 0);
    std::filesystem::create_symlink(tree.Host("AUTOEXEC"), tree.Host("SOFT"));
    for (const char* target : {"C:\\AUTOEXEC", "C:\\autoexec", "C:\\HARD", "C:\\SOFT"}) {
        std::string error;
        EXPECT_FALSE(CopyFile("C:\\AUTOEXEC", target, error)) << target;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(tree.Read("AUTOEXEC"), "AUTOEXEC") << target;
    }
    EXPECT_EQ(EntriesIn(tree.Host()), 3u);
}

TEST(CopyFile, ReportsWhyItFailed) {
    TempTree tree({"file.txt", "dir/"});
    MapTree(tree);
    struct Case {
        const char* from;
        const char* to;
    };
    // In order: a missing source, a folder as source, a folder as target, a target whose parent is
    // missing, and an unmapped drive on either side.
    const Case cases[] = {
        {"C:\\missing.txt", "C:\\x.txt"}, {"C:\\dir", "C:\\x.txt"},
        {"C:\\file.txt", "C:\\dir"},      {"C:\\file.txt", "C:\\nodir\\x.txt"},
        {"Q:\\file.txt", "C:\\x.txt"},    {"C:\\file.txt", "Q:\\x.txt"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(CopyFile(c.from, c.to, error)) << c.from << " -> " << c.to;
        EXPECT_FALSE(error.empty()) << c.from << " -> " << c.to;
    }
    EXPECT_FALSE(tree.Exists("x.txt"));
    EXPECT_EQ(EntriesIn(tree.Host()), 2u);
}

TEST(CopyFile, TheUmaskFiltersTheSourcesBits) {
    TempTree tree({"dist/", "dest/"});
    MapTree(tree);
    struct Case {
        mode_t source, umask, copy;
    };
    // The result is source & ~umask: 0777 under 022 gives 0755. From the second case on, a copy is
    // already there, and its mode must not carry over: 0700 is followed by 0644.
    const Case cases[] = {
        {0666, 022, 0644}, {0777, 022, 0755}, {0751, 022, 0751}, {0777, 077, 0700}, {0644, 0, 0644},
    };
    for (const Case& c : cases) {
        tree.Write("dist/FILE", "x");
        chmod(tree.Host("dist/FILE").c_str(), c.source);
        // The umask is changed for the copy alone. CopyFile is checked with EXPECT because a
        // failing ASSERT would return with the changed umask still in force.
        const mode_t saved = umask(c.umask);
        std::string error;
        EXPECT_TRUE(CopyFile("C:\\DIST\\FILE", "C:\\DEST\\FILE", error)) << error;
        umask(saved);
        EXPECT_EQ(ModeOf(tree.Host("dest/FILE")), c.copy)
            << std::oct << c.source << " under umask " << c.umask;
    }
}

// Media without Unix modes (a plain ISO 9660 CD: 0444) give programs no
// execute bit; a file whose content is a program is installed executable
// wherever it is readable, through the umask. Other files keep their bits.
TEST(CopyFile, AProgramIsInstalledExecutable) {
    TempTree tree({"dist/", "dest/"});
    MapTree(tree);
    // The length is passed because the literal holds a NUL, where a plain C string would end. \x7f
    // has a literal of its own, or the E would be read as another hex digit.
    const std::string elf(
        "\x7f"
        "ELF\2\1\1\0 the rest",
        16);
    struct Case {
        const char* what;
        std::string content;
        mode_t source, umask, copy;
    };
    // For a program, each read bit adds the matching execute bit before the umask applies: 0444
    // becomes 0555, and 0644 becomes 0755, which umask 077 cuts to 0700. 0200 has no read bit and
    // gains nothing. The ELF check needs four bytes and the script check needs "#!" at the very
    // start, so the cut-short magic and "# not #!" keep their bits.
    const Case cases[] = {
        {"ELF from a CD", elf, 0444, 022, 0555},
        {"script from a CD", "#!/bin/sh\necho hi\n", 0444, 022, 0555},
        {"ELF, owner only", elf, 0600, 022, 0700},
        {"ELF under umask 077", elf, 0644, 077, 0700},
        {"ELF already executable", elf, 0751, 022, 0751},
        {"text from a CD", "PATH C:\\TROVEL\r\n", 0444, 022, 0444},
        {"text that starts like a script", "# not #!", 0644, 022, 0644},
        {"ELF magic cut short",
         "\x7f"
         "EL",
         0444, 022, 0444},
        {"empty", "", 0444, 022, 0444},
        {"unreadable ELF stays so", elf, 0200, 022, 0200},
    };
    for (const Case& c : cases) {
        tree.Write("dist/FILE", c.content);
        chmod(tree.Host("dist/FILE").c_str(), c.source);
        const mode_t saved = umask(c.umask);
        std::string error;
        EXPECT_TRUE(CopyFile("C:\\DIST\\FILE", "C:\\DEST\\FILE", error)) << c.what << error;
        umask(saved);
        EXPECT_EQ(ModeOf(tree.Host("dest/FILE")), c.copy) << c.what;
        EXPECT_EQ(tree.Read("dest/FILE"), c.content) << c.what;
    }
}

TEST(CopyFile, ReplacesALinkPlantedAtTheTarget) {
    TempTree tree({"dist/README.TXT", "outside/", "TROVEL/"});
    MapTree(tree);
    tree.Write("outside/notes", "mine");
    chmod(tree.Host("outside/notes").c_str(), 0600);
    chmod(tree.Host("dist/README.TXT").c_str(), 0755);
    std::filesystem::create_symlink(tree.Host("outside/notes"), tree.Host("TROVEL/README.TXT"));
    std::filesystem::create_symlink(tree.Host("outside/notes"), tree.Host("AUTOEXEC.VLM"));

    std::string error;
    ASSERT_TRUE(CopyFile("C:\\DIST\\README.TXT", "C:\\TROVEL\\README.TXT", error)) << error;
    ASSERT_TRUE(CopyFile("C:\\DIST\\README.TXT", "C:\\AUTOEXEC.VLM", error)) << error;
    EXPECT_EQ(tree.Read("outside/notes"), "mine");
    EXPECT_EQ(ModeOf(tree.Host("outside/notes")), 0600u);
    // The finished copy replaces the link itself, not the file it points to, so each name must end
    // as a regular file with the source's content.
    for (const char* name : {"TROVEL/README.TXT", "AUTOEXEC.VLM"}) {
        EXPECT_FALSE(std::filesystem::is_symlink(tree.Host(name))) << name;
        EXPECT_EQ(tree.Read(name), "dist/README.TXT") << name;
    }
}

TEST(CopyFile, CopiesOnlyRegularFilesAndNeverWaits) {
    TempTree tree({"dest/"});
    MapTree(tree);
    ASSERT_EQ(mkfifo(tree.Host("FIFO").c_str(), 0666), 0);
    std::filesystem::create_symlink(tree.Host("FIFO"), tree.Host("TOFIFO.BIN"));
    std::filesystem::create_symlink("/dev/zero", tree.Host("ZERO.BIN"));
    // Opening a FIFO to read can block until a writer comes, and /dev/zero has no end. SIGALRM
    // ends the whole process by default, so the copies run in a child.
    testing::RunInChild([&] {
        alarm(20);  // a blocking open or an endless read ends the child
        for (const char* name : {"C:\\FIFO", "C:\\TOFIFO.BIN", "C:\\ZERO.BIN"}) {
            std::string error;
            EXPECT_FALSE(CopyFile(name, "C:\\DEST\\COPY", error)) << name;
            EXPECT_NE(error.find("not a file"), std::string::npos) << name << ": " << error;
        }
    });
    EXPECT_EQ(EntriesIn(tree.Host("dest")), 0u);
}

}  // namespace
}  // namespace dos
