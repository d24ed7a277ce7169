#include "finder/core/search.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "testing/search_fixture.h"
#include "testing/stallfs_fixture.h"
#include "testing/unprivileged.h"

namespace {

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n') + 1); }

TEST(DirStack, PushPopAndCapacity) {
    g_nDirCount = 0;
    SetDirStackCapacity(kUnlimitedDirStack);
    std::string path = "unchanged";
    EXPECT_EQ(PopDirectory(path), -1);
    EXPECT_EQ(path, "unchanged");

    std::string longPath = "C:\\" + std::string(300, 'L') + "\\";
    EXPECT_EQ(PushDirectory("C:\\"), 0);
    EXPECT_EQ(PushDirectory(longPath), 0);
    EXPECT_EQ(g_nDirCount, 2);
    EXPECT_EQ(PopDirectory(path), 0);
    EXPECT_EQ(path, longPath);  // no 64-character cut
    EXPECT_EQ(PopDirectory(path), 0);
    EXPECT_EQ(path, "C:\\");
    EXPECT_EQ(PopDirectory(path), -1);

    SetDirStackCapacity(2);
    EXPECT_EQ(PushDirectory("A:\\"), 0);
    EXPECT_EQ(PushDirectory("B:\\"), 0);
    EXPECT_EQ(PushDirectory("C:\\"), -1);
    EXPECT_EQ(g_nDirCount, 2);
    EXPECT_EQ(PopDirectory(path), 0);
    EXPECT_EQ(path, "B:\\");
    g_nDirCount = 0;
    SetDirStackCapacity(kUnlimitedDirStack);
}

class SearchTest : public ::testing::Test {
protected:
    void Settings(const char* bytes) {
        std::filesystem::remove(tree.Host("c/trovel2.sys"));
        if (bytes) tree.Write("c/trovel2.sys", bytes);
    }
    TempTree tree;
};

// Drives in reverse file order, each depth first; subdirectories last listed
// first; files in listing order (ASCII case ignored, not byte order).
TEST_F(SearchTest, OrderOfResults) {
    tree.Add({"c/GAMES/doom.txt", "c/a.txt", "d/BIN/x.txt", "d/DATA/y.txt", "d/DATA/SUB/z.txt",
              "d/Zeta.txt", "d/alpha.txt", "d/Beta.txt", "d/skip.doc"});
    SetUpDrives(tree, {"C=c", "D=d"}, "c");
    Settings("1CD\r\n");
    Boxes b = RunSearch("*.TXT");
    EXPECT_EQ(b.results,
              "D:\\alpha.txt\r\n"
              "D:\\Beta.txt\r\n"
              "D:\\Zeta.txt\r\n"
              "D:\\DATA\\y.txt\r\n"
              "D:\\DATA\\SUB\\z.txt\r\n"
              "D:\\BIN\\x.txt\r\n"
              "C:\\a.txt\r\n"
              "C:\\GAMES\\doom.txt\r\n");
    EXPECT_EQ(b.count, "8");
    EXPECT_EQ(b.drives, "C D ");
    EXPECT_EQ(g_nDirCount, 0);
}

// Hidden entries, system entries, links to directories and the folder of
// another drive are never listed or entered; a directory whose name matches
// is searched but not listed; a link to a file is an ordinary file.
TEST_F(SearchTest, WhatIsNeverListedOrEntered) {
    tree.Add({"c/.hidden.txt", "c/.git/inside.txt", "c/MATCH.TXT/inner.txt", "c/real/r.txt",
              "c/ddrive/d.txt", "c/weird\\name.txt", "c/odd\\dir/o.txt"});
    ASSERT_EQ(symlink(tree.Host("c/real").c_str(), tree.Host("c/linkdir").c_str()), 0);
    ASSERT_EQ(symlink(tree.Host("c/real/r.txt").c_str(), tree.Host("c/linkfile.txt").c_str()), 0);
    ASSERT_EQ(mkfifo(tree.Host("c/fifo.txt").c_str(), 0600), 0);
    SetUpDrives(tree, {"C=c", "D=c/ddrive"}, "c");

    Settings("1C\r\n");
    Boxes b = RunSearch("*.txt");
    EXPECT_EQ(b.results,
              "C:\\linkfile.txt\r\n"
              "C:\\real\\r.txt\r\n"
              "C:\\MATCH.TXT\\inner.txt\r\n");
    EXPECT_EQ(b.count, "3");

    Settings("1CD\r\n");
    b = RunSearch("d.txt");
    EXPECT_EQ(b.results, "D:\\d.txt\r\n");
}

TEST_F(SearchTest, StartDirectories) {
    tree.Add({"c/c.txt", "d/d.txt"});
    SetUpDrives(tree, {"C=c", "D=d"}, "c");
    struct Case {
        const char* settings;  // nullptr: no settings file
        const char* drives;
        const char* results;
    };
    const Case cases[] = {
        {nullptr, "C ", "C:\\c.txt\r\n"},
        {"1DC\r\n", "D C ", "C:\\c.txt\r\nD:\\d.txt\r\n"},
        {"0CD", "C D ", "D:\\d.txt\r\nC:\\c.txt\r\n"},
        {"1c\r\n", "c ", "c:\\c.txt\r\n"},
        {"1C#\r\n", "C # ", "C:\\c.txt\r\n"},
        {"1\r\n", "", "No Files Found"},
        {"", "", "No Files Found"},
    };
    for (const Case& c : cases) {
        Settings(c.settings);
        Boxes b = RunSearch("*.txt");
        SCOPED_TRACE(c.settings ? c.settings : "(no file)");
        EXPECT_EQ(b.drives, c.drives);
        EXPECT_EQ(b.results, c.results);
        EXPECT_EQ(g_nDirCount, 0);
    }
}

TEST_F(SearchTest, NoMatch) {
    tree.Add({"c/a.txt", "d/b.txt"});
    SetUpDrives(tree, {"C=c", "D=d"}, "c");
    Settings("1CD\r\n");
    Boxes b = RunSearch("*.ZZZ");
    EXPECT_EQ(b.results, "No Files Found");
    EXPECT_EQ(b.count, "0");
    EXPECT_EQ(b.drives, "C D ");
}

// A search without start directories searches nothing and leaves nothing on
// the stack for a later search to walk unasked.
TEST_F(SearchTest, SearchWithoutStartDirectoriesLeavesNothing) {
    tree.Add({"c/c.txt", "d/d.txt"});
    SetUpDrives(tree, {"C=c", "D=d"}, "c");
    Settings("1\r\n");
    std::vector<bool> cursor;
    SearchSinks sinks;
    std::string results;
    sinks.results = [&](std::string_view t) { results.append(t); };
    sinks.notice = [&](std::string_view t) { results.append(t); };
    SearchControl control;
    control.waitCursor = [&](bool on) { cursor.push_back(on); };
    PushStartDirectories();
    SearchFiles("*.txt", sinks, control);
    EXPECT_EQ(results, "No Files Found");
    EXPECT_EQ(g_nDirCount, 0);
    EXPECT_EQ(cursor, (std::vector<bool>{true, false}));

    // With the progress and cancel hooks given (and cancel already set), the
    // search without drives reports just the same.
    std::atomic<bool> cancel{true};
    int progressCalls = 0;
    std::string count, drives;
    results.clear();
    sinks.count = [&](std::string_view t) { count.append(t); };
    sinks.drives = [&](std::string_view t) { drives.append(t); };
    sinks.progress = [&](std::string_view, long long) { ++progressCalls; };
    control.cancel = &cancel;
    PushStartDirectories();
    SearchFiles("*.txt", sinks, control);
    EXPECT_EQ(results, "No Files Found");
    EXPECT_EQ(count, "0");
    EXPECT_EQ(drives, "");
    EXPECT_EQ(progressCalls, 0);
    EXPECT_EQ(g_nDirCount, 0);

    Settings("1D\r\n");
    Boxes b = RunSearch("*.txt");
    EXPECT_EQ(b.results, "D:\\d.txt\r\n");
    EXPECT_EQ(b.drives, "D ");
}

// A second search lists only its own matches and reads the drives again.
TEST_F(SearchTest, SecondSearchStandsAlone) {
    tree.Add({"c/c.txt", "c/c.md", "d/d.md"});
    SetUpDrives(tree, {"C=c", "D=d"}, "c");
    Settings("1C\r\n");
    EXPECT_EQ(RunSearch("*.txt").results, "C:\\c.txt\r\n");
    Settings("1D\r\n");
    Boxes b = RunSearch("*.md");
    EXPECT_EQ(b.results, "D:\\d.md\r\n");
    EXPECT_EQ(b.drives, "D ");
}

// The stack grows as needed. With a capacity of 200 a full stack refuses a
// push: the first 200 listed are searched, the last listed of them first.
TEST_F(SearchTest, WideDirectory) {
    for (int i = 0; i < 205; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "c/W/S%03d/f.txt", i);
        tree.Add({name});
    }
    SetUpDrives(tree, {"C=c"}, "c");
    Settings("1C\r\n");

    Boxes all = RunSearch("f.txt");
    EXPECT_EQ(all.count, "205");
    EXPECT_EQ(FirstLine(all.results), "C:\\W\\S204\\f.txt\r\n");

    SetDirStackCapacity(200);
    Boxes old = RunSearch("f.txt");
    EXPECT_EQ(old.count, "200");
    EXPECT_EQ(FirstLine(old.results), "C:\\W\\S199\\f.txt\r\n");
    EXPECT_EQ(old.results.find("S200"), std::string::npos);
    EXPECT_EQ(g_nDirCount, 0);
    SetDirStackCapacity(kUnlimitedDirStack);
}

// The count goes past 32767 and stays exact. Results reach
// the sink in batches of whole lines.
TEST_F(SearchTest, LargeCountAndBatchedResults) {
    const int n = 32770;
    std::filesystem::create_directories(tree.Host("c/many"));
    for (int i = 0; i < n; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "c/many/F%05d.TXT", i);
        FILE* f = std::fopen(tree.Host(name).c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    SetUpDrives(tree, {"C=c"}, "c");
    Settings("1C\r\n");

    std::vector<std::string> batches;
    SearchSinks sinks;
    std::string count;
    sinks.results = [&](std::string_view t) { batches.emplace_back(t); };
    sinks.count = [&](std::string_view t) { count.append(t); };
    PushStartDirectories();
    SearchFiles("*.TXT", sinks);

    EXPECT_EQ(count, "32770");
    EXPECT_GT(batches.size(), 2u);
    EXPECT_LT(batches.size(), 1000u);
    std::string all;
    for (const std::string& b : batches) {
        ASSERT_GE(b.size(), 2u);
        EXPECT_EQ(b.substr(b.size() - 2), "\r\n");
        all += b;
    }
    EXPECT_EQ(FirstLine(all), "C:\\many\\F00000.TXT\r\n");
    EXPECT_EQ(all.size(), static_cast<size_t>(n) * 20);
}

// The search as DOS find-first runs it: two listings per directory, files
// matching the specification with mask 0x01, then "*.*" with mask 0x10 for the
// subdirectories, one folder at a time. The search must give the same output.
std::string TwoPassSearch(const std::string& spec) {
    std::string out;
    std::string dir;
    while (PopDirectory(dir) == 0) {
        dos::FindRecord rec;
        if (dos::FindFirst(dir + spec, dos::kAttrReadOnly, rec) == 0) {
            do out += dir + rec.name + "\r\n";
            while (dos::FindNext(rec) == 0);
        }
        if (dos::FindFirst(dir + "*.*", dos::kAttrSubdir, rec) == 0) {
            do {
                if ((rec.attrib & dos::kAttrSubdir) && rec.name[0] != '.') {
                    PushDirectory(dir + rec.name + "\\");
                }
            } while (dos::FindNext(rec) == 0);
        }
    }
    return out.empty() ? "No Files Found" : out;
}

TEST_F(SearchTest, OneListingMatchesTwoPasses) {
    tree.Add({"c/README", "c/README.md", "c/a.b.TXT", "c/notes.txt", "c/FILE.TXT", "c/FILE1.TXT",
              "c/FILE12.TXT", "c/x.txtx", "c/noext", "c/Q3-report.pdf", "c/my file.txt",
              "c/sub.d/FILE2.TXT", "c/sub.d/deeper/q.TXT", "c/Sub2/README", "c/.h/hidden.txt"});
    SetUpDrives(tree, {"C=c"}, "c");
    Settings("1C\r\n");
    for (const char* spec : {"*.*", "*", "*.", "*.TXT", "README.*", "FILE?.TXT", "*report*",
                             "my file.txt", " *.txt", "*.txt ", "q.txt", "sub.d"}) {
        SCOPED_TRACE(spec);
        Boxes b = RunSearch(spec);
        PushStartDirectories();
        EXPECT_EQ(b.results, TwoPassSearch(spec));
    }
}

// Folders of many files, enough for several batches of result lines.
void MakeManyFiles(const TempTree& tree, int folders, int files) {
    for (int d = 0; d < folders; ++d) {
        char dir[32];
        std::snprintf(dir, sizeof dir, "c/D%02d/Sub", d);
        std::filesystem::create_directories(tree.Host(dir));
        for (int f = 0; f < files; ++f) {
            char name[64];
            std::snprintf(name, sizeof name, "%s/file-number-%04d.txt", dir, f);
            std::fclose(std::fopen(tree.Host(name).c_str(), "w"));
        }
    }
}

// Cancelled after the first results, a search reports a prefix of the whole
// search's lines, counted exactly, and leaves nothing on the stack. The
// progress hook names the folder being read and the files found so far.
TEST_F(SearchTest, CancelAndProgress) {
    MakeManyFiles(tree, 30, 150);
    SetUpDrives(tree, {"C=c"}, "c");
    Settings("1C\r\n");
    const Boxes full = RunSearch("*.txt");
    ASSERT_EQ(full.count, "4500");

    std::atomic<bool> cancel{false};
    Boxes b;
    std::vector<std::pair<std::string, long long>> progress;
    SearchSinks sinks;
    // The search's clock moves only when a batch of lines arrives, by more
    // than the progress hook's interval.
    std::chrono::steady_clock::time_point now{};
    SearchControl control;
    control.clock = [&] { return now; };
    sinks.results = [&](std::string_view t) {
        b.results.append(t);
        if (b.results != "No Files Found") {
            cancel = true;
            now += std::chrono::milliseconds(60);
        }
    };
    sinks.count = [&](std::string_view t) { b.count.append(t); };
    sinks.drives = [&](std::string_view t) { b.drives.append(t); };
    sinks.progress = [&](std::string_view folder, long long found) {
        progress.emplace_back(folder, found);
        cancel = true;
    };
    control.cancel = &cancel;
    PushStartDirectories();
    SearchFiles("*.txt", sinks, control);

    ASSERT_FALSE(b.results.empty());
    EXPECT_LT(b.results.size(), full.results.size());
    EXPECT_EQ(full.results.compare(0, b.results.size(), b.results), 0) << "not a prefix";
    long long lines = 0;
    for (char c : b.results) lines += c == '\n';
    EXPECT_EQ(b.count, std::to_string(lines));
    EXPECT_EQ(b.drives, "C ");
    EXPECT_EQ(g_nDirCount, 0);

    // Once the interval had passed, the next folder was reported once.
    progress.clear();
    cancel = false;
    b = Boxes{};
    sinks.results = [&](std::string_view t) {
        b.results.append(t);
        now += std::chrono::milliseconds(60);
    };
    PushStartDirectories();
    SearchFiles("*.txt", sinks, control);
    ASSERT_EQ(progress.size(), 1u);
    const auto& [folder, found] = progress[0];
    EXPECT_EQ(folder.substr(0, 4), "C:\\D");
    EXPECT_EQ(folder.back(), '\\');
    EXPECT_GE(found, 1);
    EXPECT_LE(found, 4500);
}

// A drive with a folder whose listing never comes (a stalled network share),
// one that fails with EIO and slow ones: while the walk waits at the hung
// folder, the progress hook names it with the files found before it, and
// the lines found so far have been handed on; a cancel then ends the search
// at once with those lines, the count and the drives, although the read has
// not returned.
TEST_F(SearchTest, ACancelEndsTheWaitForAFolderThatNeverAnswers) {
    SetUpDrives(tree, {"C=c", "S=s"}, "s");
    dos::testing::StallFs stallfs;
    const std::string failed =
        stallfs.Mount(tree.Host("c"), {"--delay", "20", "--hang", "b/a_hang", "--eio", "b/eio",
                                       "r1.txt", "b/b1.txt", "b/good1/g1.txt", "b/good2/g2.txt",
                                       "b/eio/e.txt", "b/a_hang/x.txt"});
    if (!failed.empty()) GTEST_SKIP() << "cannot mount a FUSE drive of the test's own: " << failed;

    std::atomic<bool> cancel{false};
    Boxes b;
    std::string resultsWhenWaiting;
    long long foundWhenWaiting = -1;
    SearchSinks sinks;
    sinks.results = [&](std::string_view t) { b.results.append(t); };
    sinks.count = [&](std::string_view t) { b.count.append(t); };
    sinks.drives = [&](std::string_view t) { b.drives.append(t); };
    sinks.progress = [&](std::string_view folder, long long found) {
        if (folder != "C:\\b\\a_hang\\" || cancel) return;
        resultsWhenWaiting = b.results;
        foundWhenWaiting = found;
        cancel = true;
    };
    SearchControl control;
    control.cancel = &cancel;
    // A minute at most: then the drive goes, which ends the read, so that a
    // search that does not stop fails the test instead of hanging it.
    std::mutex mutex;
    std::condition_variable ended;
    bool searched = false;
    bool gaveUp = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!ended.wait_for(lock, std::chrono::minutes(1), [&] { return searched; })) {
            gaveUp = true;
            stallfs.Unmount();
        }
    });
    PushDriveRoots("C");
    SearchFiles("*.txt", sinks, control);
    {
        std::lock_guard<std::mutex> lock(mutex);
        searched = true;
    }
    ended.notify_one();
    watchdog.join();

    const std::string before =
        "C:\\r1.txt\r\n"
        "C:\\b\\b1.txt\r\n"
        "C:\\b\\good2\\g2.txt\r\n"
        "C:\\b\\good1\\g1.txt\r\n";
    EXPECT_FALSE(gaveUp) << "the search did not stop at the folder that never answers";
    EXPECT_EQ(foundWhenWaiting, 4);
    EXPECT_EQ(resultsWhenWaiting, before);
    EXPECT_EQ(b.results, before);
    EXPECT_EQ(b.count, "4");
    EXPECT_EQ(b.drives, "C ");
    EXPECT_EQ(g_nDirCount, 0);
}

// On generated trees the search gives the lines of the walk that lists one
// folder at a time with find-first, in the same order, on every run.
TEST_F(SearchTest, GeneratedTreesMatchOneListingAtATime) {
    dos::testing::GenerateTree(tree, 11, 500);
    SetUpDrives(tree, {"C=c"}, "c");
    Settings("1C\r\n");
    for (const char* spec : {"*.txt", "*", "q*"}) {
        SCOPED_TRACE(spec);
        const Boxes first = RunSearch(spec);
        PushStartDirectories();
        EXPECT_EQ(first.results, TwoPassSearch(spec));
        EXPECT_EQ(RunSearch(spec).results, first.results);
    }
}

// Nothing of a search stays open: a searched disk can be unmounted at once.
TEST_F(SearchTest, NothingStaysOpen) {
    dos::testing::GenerateTree(tree, 5, 200);
    SetUpDrives(tree, {"C=c"}, "c");
    Settings("1C\r\n");
    const size_t before = dos::testing::OpenDescriptors();
    const Boxes b = RunSearch("*.txt");
    EXPECT_NE(b.count, "0");
    // Once seen under a sanitizer on a loaded machine: two descriptors still
    // open as the search returned. What is closed within moments is waited
    // for; a descriptor left open for good still fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (dos::testing::OpenDescriptors() != before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(dos::testing::OpenDescriptors(), before);
}

// Gives the calling process a mount namespace of its own and mounts a tmpfs on
// `disk` in it that no other namespace sees; returns "" or what failed.
std::string MountDiskOfItsOwn(const std::string& disk) {
    const auto failed = [](const std::string& what) { return what + ": " + std::strerror(errno); };
    if (unshare(CLONE_NEWNS) != 0) return failed("unshare(CLONE_NEWNS)");
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        // In a chroot "/" is no mount point (EINVAL). A tmpfs of the test's
        // own, made private, then holds the disk, so that the disk's mount
        // reaches no other namespace.
        if (errno != EINVAL) return failed("making the mounts of / private");
        if (mount("trovel-test-root", disk.c_str(), "tmpfs", 0, "size=1m") != 0) {
            return failed("mounting a tmpfs on " + disk);
        }
        if (mount(nullptr, disk.c_str(), nullptr, MS_PRIVATE, nullptr) != 0) {
            return failed("making the tmpfs on " + disk + " private");
        }
    }
    if (mount("trovel-test", disk.c_str(), "tmpfs", 0, "size=8m") != 0) {
        return failed("mounting a tmpfs on " + disk);
    }
    return "";
}

// A disk mounted as a drive can be unmounted as soon as its search has ended,
// while the program goes on running (in a mount namespace of a child's own).
TEST_F(SearchTest, SearchedDiskUnmountsWhileTheProgramRuns) {
    const std::string disk = tree.Host("c");
    std::filesystem::create_directories(disk);
    dos::testing::RunInChild([&] {
        const std::string failed = MountDiskOfItsOwn(disk);
        if (!failed.empty()) GTEST_SKIP() << "cannot mount a disk of the test's own: " << failed;
        dos::testing::GenerateTree(tree, 4, 60);
        SetUpDrives(tree, {"C=c", "S=s"}, "s");
        tree.Write("s/trovel2.sys", "1C\r\n");
        const Boxes b = RunSearch("*.txt");
        EXPECT_NE(b.count, "0");
        EXPECT_EQ(umount2(disk.c_str(), 0), 0) << std::strerror(errno);
    });
    // Where the folder's file system shares its mounts with other namespaces
    // (a chroot on a shared root), the private tmpfs was mounted there too
    // before it became private: it goes with the test.
    umount2(disk.c_str(), MNT_DETACH);
}

// A name holding a control code (a line feed, a carriage return) is one line
// of the box, the code shown as the code page's picture, and counted once;
// the records keep its exact bytes, with the host path the walk knew.
TEST_F(SearchTest, EveryFileIsOneLineWhateverItsName) {
    tree.Add({"c/plain.txt", "c/two\nlines.txt", "c/odd\rdir/in.txt"});
    SetUpDrives(tree, {"C=c"}, "c");
    Settings("1C\r\n");
    SearchSinks sinks;
    std::string results, records;
    sinks.results = [&](std::string_view t) { results.append(t); };
    sinks.records = [&](const ResultRecords& r) {
        for (size_t i = 0; i < r.Size(); ++i) {
            records.append(r.Line(i)).append("|").append(r.Host(i)).append("\n");
        }
    };
    PushStartDirectories();
    SearchFiles("*.txt", sinks);
    EXPECT_EQ(results,
              "C:\\plain.txt\r\n"
              "C:\\two\xE2\x97\x99lines.txt\r\n"
              "C:\\odd\xE2\x99\xAA"
              "dir\\in.txt\r\n");
    const std::string c = tree.Host("c");
    EXPECT_EQ(records, "C:\\plain.txt|" + c + "/plain.txt\n" + "C:\\two\nlines.txt|" + c +
                           "/two\nlines.txt\n" + "C:\\odd\rdir\\in.txt|" + c +
                           "/odd\rdir/in.txt\n");
}

// "No Files Found" is a notice of its own, never a result line.
TEST_F(SearchTest, TheNoticeHasASinkOfItsOwn) {
    tree.Add({"c/a.doc"});
    SetUpDrives(tree, {"C=c"}, "c");
    Settings("1C\r\n");
    const Boxes b = RunSearch("*.txt");
    EXPECT_EQ(b.resultCalls, 0);
    EXPECT_EQ(b.notice, "No Files Found");
    EXPECT_EQ(RunSearch("*.doc").notice, "");
}

// Leaves a child `spare` descriptors free: the limit is on descriptor
// numbers, so it is set at the number of the first free one beyond those.
void LimitOpenFiles(size_t spare) {
    int limit = 0;
    for (size_t free = 0;; ++limit) {
        if (fcntl(limit, F_GETFD) == -1 && errno == EBADF && free++ == spare) break;
    }
    const struct rlimit small = {static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &small), 0) << std::strerror(errno);
}

// Few open files left: every folder is still searched, as long as one
// folder can be opened at all; when none can, the search says which folder
// it could not read instead of passing it over as empty.
TEST_F(SearchTest, ShortOfOpenFilesNoFolderIsSkipped) {
    dos::testing::GenerateTree(tree, 3, 300);
    SetUpDrives(tree, {"C=c"}, "c");
    Settings("1C\r\n");
    const Boxes all = RunSearch("*.txt");
    ASSERT_GT(std::count(all.results.begin(), all.results.end(), '\n'), 20);
    for (size_t spare : {1, 2, 5, 9}) {
        SCOPED_TRACE(spare);
        dos::testing::RunInChild([&] {
            LimitOpenFiles(spare);
            const Boxes b = RunSearch("*.txt");
            EXPECT_TRUE(b.results == all.results) << "the results differ";
            EXPECT_EQ(b.count, all.count);
            EXPECT_TRUE(b.unsearched.empty());
        });
    }
    dos::testing::RunInChild([&] {
        LimitOpenFiles(0);
        const Boxes b = RunSearch("*.txt");
        EXPECT_EQ(b.results, "No Files Found");
        EXPECT_EQ(b.unsearched, std::vector<std::string>{"C:\\"});
    });
}

// Helper threads that cannot be started (here: no more processes for the
// user) leave the search to the thread that walks.
TEST_F(SearchTest, SearchesWithoutTheHelpersThatCannotStart) {
    dos::testing::GenerateTree(tree, 4, 100);
    SetUpDrives(tree, {"C=c"}, "c");
    Settings("1C\r\n");
    const Boxes all = RunSearch("*.txt");
    dos::testing::RunUnprivileged(tree, [&] {
        const struct rlimit none = {1, 1};
        ASSERT_EQ(setrlimit(RLIMIT_NPROC, &none), 0) << std::strerror(errno);
        bool started = false;
        try {
            std::thread([] {}).join();
            started = true;
        } catch (const std::system_error&) {
        }
        ASSERT_FALSE(started) << "a thread could still start";
        const Boxes b = RunSearch("*.txt");
        EXPECT_TRUE(b.results == all.results) << "the results differ";
        EXPECT_EQ(b.count, all.count);
    });
}

// Deeper than a host path can name: all 20 matches of a 200-level chain of
// 30-character names are found.
TEST_F(SearchTest, AnyDepth) {
    SetUpDrives(tree, {"C=c"}, "c");
    dos::testing::MakeDeepTree(tree.Host("c"), 200, 10);
    Settings("1C\r\n");
    const Boxes b = RunSearch("F.TXT");
    EXPECT_EQ(b.count, "20");
    const std::string level = std::string(dos::testing::kDeepName) + "\\";
    std::string want;
    std::string dir = "C:\\";
    for (int i = 1; i <= 200; ++i) {
        dir += level;
        if (i % 10 == 0) want += dir + "f.txt\r\n";
    }
    EXPECT_TRUE(b.results == want) << "the lines differ";
    dos::testing::RemoveDeepTree(tree.Host("c"), 200);
}

// Folders renamed and removed while searches run: each search ends, and every
// line names a file that stood at that path at some moment.
TEST_F(SearchTest, FoldersRenamedAndRemovedDuringTheWalk) {
    std::set<std::string> possible;
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 20; ++j) {
            const std::string rel = "A" + std::to_string(i) + "/S" + std::to_string(j) + "/f.txt";
            tree.Add("c/" + rel);
            for (const char* top : {"A", "B"}) {
                std::string line = "C:\\" + std::string(top) + rel.substr(1) + "\r\n";
                std::replace(line.begin(), line.end(), '/', '\\');
                possible.insert(line);
            }
        }
    }
    SetUpDrives(tree, {"C=c"}, "c");
    Settings("1C\r\n");
    std::atomic<bool> done{false};
    std::thread mover([&] {
        for (int round = 0; !done; ++round) {
            const int i = round % 8;
            const std::string a = tree.Host("c/A" + std::to_string(i));
            const std::string b = tree.Host("c/B" + std::to_string(i));
            std::error_code ec;
            std::filesystem::rename(a, b, ec);
            std::filesystem::rename(b, a, ec);
            // One subfolder is removed and made anew.
            const std::string s = a + "/S" + std::to_string(round % 20);
            std::filesystem::remove_all(s, ec);
            std::filesystem::create_directories(s, ec);
            std::ofstream(s + "/f.txt") << "x";
        }
    });
    for (int run = 0; run < 30; ++run) {
        const Boxes b = RunSearch("*.txt");
        if (b.results == "No Files Found") continue;
        size_t lines = 0;
        for (size_t start = 0; start < b.results.size(); ++lines) {
            const size_t end = b.results.find("\r\n", start) + 2;
            ASSERT_GT(end, start);
            ASSERT_EQ(possible.count(b.results.substr(start, end - start)), 1u)
                << b.results.substr(start, end - start);
            start = end;
        }
        EXPECT_EQ(b.count, std::to_string(lines));
    }
    done = true;
    mover.join();
}

// A specification is matched against file names: one holding a path part
// matches nothing rather than print paths that name no file.
TEST_F(SearchTest, SpecificationWithPathPartMatchesNothing) {
    tree.Add({"c/sub/a.txt", "c/a.txt"});
    SetUpDrives(tree, {"C=c"}, "c");
    Settings("1C\r\n");
    for (const char* spec : {"sub\\*.txt", "sub/*.txt", "\\a.txt", "C:\\*.txt"}) {
        SCOPED_TRACE(spec);
        Boxes b = RunSearch(spec);
        EXPECT_EQ(b.results, "No Files Found");
        EXPECT_EQ(b.count, "0");
        EXPECT_EQ(b.drives, "C ");
        EXPECT_EQ(g_nDirCount, 0);
    }
}

}  // namespace
