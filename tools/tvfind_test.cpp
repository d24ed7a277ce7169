// Runs the tvfind program on a temporary tree with its own drive map.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "testing/stallfs_fixture.h"
#include "testing/temp_tree.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class TvfindTest : public ::testing::Test {
protected:
    // The listing cache of every run goes to the test's own folder, and only
    // the test asks for it.
    TvfindTest() {
        setenv("XDG_CACHE_HOME", (root_ / "xdg").c_str(), 1);
        unsetenv("TROVEL_CACHE");
        unsetenv("TROVEL_NO_CACHE");
    }

    void Make(std::initializer_list<std::string> files, const std::string& bytes = "") {
        for (const std::string& f : files) {
            fs::create_directories((root_ / f).parent_path());
            std::ofstream(root_ / f, std::ios::binary) << bytes;
        }
    }

    // 20,000 files with long names in 20 folders of C:, far more listing than
    // a pipe holds.
    void MakeLongListing() {
        for (int dir = 0; dir < 20; ++dir) {
            for (int i = 0; i < 1000; ++i) {
                char name[64];
                std::snprintf(name, sizeof name, "c/dir%02d/a-rather-long-file-name-%04d.txt", dir,
                              i);
                Make({name});
            }
        }
    }

    struct Result {
        int status = -1;
        std::string out, err;
    };

    // Runs `args` (already quoted for the shell) in the folder `cwd` of the tree,
    // with C: and D: mapped to the tree's folders c and d.
    // Starts tvfind in `cwd` with C: at `drive` and `args`, its standard
    // output a pipe (`out`, the read end) and its standard error root_/err.
    // The process, or -1.
    pid_t Start(const fs::path& cwd, const fs::path& drive, std::vector<const char*> args,
                int& out) {
        int ends[2];
        if (pipe(ends) != 0) return -1;
        args.insert(args.begin(), "tvfind");
        args.push_back(nullptr);
        const std::string drives = "DOSDRIVES=C=" + drive.string();
        const std::string err = (root_ / "err").string();
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(ends[1], STDOUT_FILENO);
            close(ends[0]);
            close(ends[1]);
            const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(errFd, STDERR_FILENO);
            if (chdir(cwd.c_str()) != 0) _exit(99);
            putenv(const_cast<char*>(drives.c_str()));
            execv(TVFIND_PATH, const_cast<char* const*>(args.data()));
            _exit(98);
        }
        close(ends[1]);
        if (pid < 0) {
            close(ends[0]);
            return -1;
        }
        out = ends[0];
        return pid;
    }

    Result Run(const std::string& cwd, const std::string& args, const std::string& pipe = "") {
        fs::create_directories(root_ / "c");
        fs::create_directories(root_ / "d");
        // Only standard input, output and error are passed on, so that a limit
        // on open files leaves the same number free wherever the test runs.
        std::string cmd = "exec 3<&- 4<&- 5<&- 6<&- 7<&- 8<&- 9<&-; cd '" + (root_ / cwd).string() +
                          "' && DOSDRIVES='C=" + (root_ / "c").string() +
                          ";D=" + (root_ / "d").string() + "' " + prelude_ + TVFIND_PATH + " " +
                          args + " 2>'" + (root_ / "err").string() + "'";
        if (pipe.empty()) {
            cmd += " >'" + (root_ / "out").string() + "'";
        } else {
            cmd = "bash -c \"set -o pipefail; " + cmd + " | " + pipe + " >'" +
                  (root_ / "out").string() + "'\"";
        }
        Result r;
        int raw = std::system(cmd.c_str());
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = ReadFile(root_ / "out");
        r.err = ReadFile(root_ / "err");
        return r;
    }

    dos::testing::TempTree tree_;
    fs::path root_ = tree_.Host();
    std::string prelude_;  // a command that runs tvfind, as "prlimit --nofile=8 "
};

TEST_F(TvfindTest, SearchesTheDrivesOfTheSettingsFileInTheCurrentDirectory) {
    Make({"c/a.txt", "c/work/w.txt", "d/DATA/y.TXT", "d/b.txt", "d/skip.doc"});
    std::ofstream(root_ / "c/work/trovel2.sys", std::ios::binary) << "1CD\r\n*.TXT\r\n";
    Result r = Run("c/work", "'*.txt'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "D:\\b.txt\n"
              "D:\\DATA\\y.TXT\n"
              "C:\\a.txt\n"
              "C:\\work\\w.txt\n");
    EXPECT_EQ(r.err, "Files Found: 4\nOn Drives: C D \n");
}

TEST_F(TvfindTest, WithoutSettingsSearchesTheCurrentDrive) {
    Make({"c/a.txt", "d/b.txt"});
    Result r = Run("d", "'*.TXT'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "D:\\b.txt\n");
    EXPECT_EQ(r.err, "Files Found: 1\nOn Drives: D \n");

    r = Run("d", "'*.none'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "No Files Found\n");
    EXPECT_EQ(r.err, "Files Found: 0\nOn Drives: D \n");
}

TEST_F(TvfindTest, UsageErrors) {
    struct Case {
        const char* args;
        const char* firstLine;  // the problem, or the usage line alone
    } cases[] = {
        {"", "usage: tvfind "},
        {"'*.txt' extra", "tvfind: one SPEC only"},
        {"--colour '*.txt'", "tvfind: unknown option --colour"},
        {"-x '*.txt'", "tvfind: unknown option -x"},
        {"'*.txt' --drives", "tvfind: option --drives needs LETTERS"},
        {"--drives= '*.txt'", "tvfind: option --drives needs LETTERS"},
        {"--drives C: '*.txt'", "tvfind: --drives takes drive letters, not 'C:'"},
        {"--host", "usage: tvfind "},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.args);
        Result r = Run("c", k.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind(k.firstLine, 0), 0u) << r.err;
        EXPECT_NE(r.err.find(
                      "usage: tvfind [-0] [--host] [--drives LETTERS] [--cache | --no-cache] SPEC"),
                  std::string::npos)
            << r.err;
    }
}

TEST_F(TvfindTest, HelpAndVersion) {
    Result r = Run("c", "--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind(
                  "usage: tvfind [-0] [--host] [--drives LETTERS] [--cache | --no-cache] SPEC", 0),
              0u);
    for (const char* option : {"--print0", "--host", "--drives LETTERS", "--cache", "--no-cache",
                               "TROVEL_CACHE", "TROVEL_NO_CACHE", "--help", "--version"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;

    r = Run("c", "--version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "tvfind (Trovel 2.0) 1.0.001 (package 1.0.1)\n");
    EXPECT_EQ(r.err, "");
}

// The listing cache is off unless --cache or TROVEL_CACHE asks for it;
// --no-cache and TROVEL_NO_CACHE keep it off whatever asks. A search gives
// the same bytes without it, with it and from it.
TEST_F(TvfindTest, ListingCacheOnlyWhenAskedFor) {
    Make({"c/a.txt", "c/Sub/x.TXT", "c/Sub/deeper/y.txt", "c/other.doc"});
    const fs::path cache = root_ / "xdg/trovel/listings";
    Result off = Run("c", "'*.txt'");
    EXPECT_EQ(off.status, 0);
    EXPECT_FALSE(fs::exists(root_ / "xdg"));
    struct Case {
        const char* prelude;
        const char* args;
    };
    for (const Case& c : {Case{"", "--no-cache '*.txt'"}, Case{"TROVEL_CACHE=0 ", "'*.txt'"},
                          Case{"TROVEL_CACHE=1 ", "--no-cache '*.txt'"},
                          Case{"TROVEL_NO_CACHE=1 ", "--cache '*.txt'"},
                          Case{"TROVEL_NO_CACHE=1 TROVEL_CACHE=1 ", "'*.txt'"}}) {
        prelude_ = c.prelude;
        EXPECT_EQ(Run("c", c.args).out, off.out) << c.prelude << c.args;
        EXPECT_FALSE(fs::exists(root_ / "xdg")) << c.prelude << c.args;
    }
    for (const Case& c : {Case{"", "--cache '*.txt'"}, Case{"TROVEL_CACHE=1 ", "'*.txt'"}}) {
        prelude_ = c.prelude;
        fs::remove_all(root_ / "xdg");
        for (int run = 0; run < 2; ++run) {
            Result on = Run("c", c.args);
            EXPECT_EQ(on.status, 0);
            EXPECT_EQ(on.out, off.out) << c.prelude << c.args << " run " << run;
            EXPECT_EQ(on.err, off.err) << c.prelude << c.args << " run " << run;
        }
        struct stat st;
        ASSERT_EQ(stat(cache.c_str(), &st), 0) << c.prelude << c.args;
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        ASSERT_EQ(stat(cache.parent_path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    prelude_.clear();
}

// The options for other programs: NUL-ended lines, host paths, chosen drives.
TEST_F(TvfindTest, OutputForOtherPrograms) {
    Make({"c/a b.txt", "c/Sub/x.TXT", "d/d.txt"});
    std::ofstream(root_ / "c/trovel2.sys", std::ios::binary) << "1C\r\n";
    const std::string c = (root_ / "c").string();
    const std::string d = (root_ / "d").string();

    Result r = Run("c", "-0 '*.txt'");
    EXPECT_EQ(r.status, 0);
    const char kNulEnded[] = "C:\\a b.txt\0C:\\Sub\\x.TXT\0";
    EXPECT_EQ(r.out, std::string(kNulEnded, sizeof kNulEnded - 1));
    EXPECT_EQ(r.err, "Files Found: 2\nOn Drives: C \n");

    r = Run("c", "--host '*.txt'");
    EXPECT_EQ(r.out, c + "/a b.txt\n" + c + "/Sub/x.TXT\n");

    // Both together feed xargs -0 with names that hold blanks.
    r = Run("c", "--print0 --host '*.txt'", "xargs -0 -n 1 basename");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "a b.txt\nx.TXT\n");

    // Drives of the command line instead of the settings file's, in their order.
    r = Run("c", "--drives dc '*.txt'");
    EXPECT_EQ(r.out, "C:\\a b.txt\nC:\\Sub\\x.TXT\nD:\\d.txt\n");
    EXPECT_EQ(r.err, "Files Found: 3\nOn Drives: D C \n");
    r = Run("c", "--drives=D -- '*.txt'");
    EXPECT_EQ(r.out, "D:\\d.txt\n");

    // Nothing found: the notice for people only.
    r = Run("c", "'*.none'");
    EXPECT_EQ(r.out, "No Files Found\n");
    for (const char* option : {"-0", "--host"}) {
        r = Run("c", std::string(option) + " '*.none'");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "") << option;
        EXPECT_EQ(r.err, "Files Found: 0\nOn Drives: C \n") << option;
    }
}

// With few open files the results are still complete, down to folders
// deeper than a path can name as long as two files can be open; with one,
// those deep folders cannot be reached, and the program names them and ends
// with status 3 instead of passing them over as empty.
TEST_F(TvfindTest, ShortOfOpenFilesEveryFolderIsSearchedOrNamed) {
    Make({"c/a.txt", "c/one/b.txt", "c/one/two/c.txt", "c/three/d.txt", "c/deep/e.txt"});
    dos::testing::MakeDeepTree((root_ / "c/deep").string(), 160, 40);  // 4,960 bytes deep
    const Result all = Run("c", "--drives C '*.txt'");
    ASSERT_EQ(all.status, 0);
    ASSERT_EQ(all.err, "Files Found: 9\nOn Drives: C \n");
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A sanitizer's runtime keeps files of its own open in the program, so
    // only the limits it leaves room under are tried.
    constexpr bool kSanitized = true;
    const std::initializer_list<const char*> limits = {"12", "1024"};
#else
    constexpr bool kSanitized = false;
    const std::initializer_list<const char*> limits = {"8", "12", "1024"};
#endif
    for (const char* limit : limits) {
        SCOPED_TRACE(limit);
        prelude_ = std::string("prlimit --nofile=") + limit + " ";
        const Result r = Run("c", "--drives C '*.txt'");
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.out == all.out) << "the results differ";
        EXPECT_EQ(r.err, all.err);
    }
    if (kSanitized) {
        dos::testing::RemoveDeepTree((root_ / "c/deep").string(), 160);
        return;
    }
    prelude_ = "prlimit --nofile=4 ";  // standard input, output and error, and one more
    const Result r = Run("c", "--drives C '*.txt'");
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.out.find("C:\\one\\two\\c.txt\n"), std::string::npos);
    EXPECT_EQ(r.err.rfind("Files Found: 8\nOn Drives: C \n", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("could not be searched"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\n  C:\\deep\\"), std::string::npos) << r.err;
    dos::testing::RemoveDeepTree((root_ / "c/deep").string(), 160);
}

// Far more output than a pipe holds, read only in part: no error, status 0.
TEST_F(TvfindTest, ClosedPipeEndsQuietly) {
    MakeLongListing();
    Result r = Run("c", "'*'", "head -n 1");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "C:\\dir19\\a-rather-long-file-name-0000.txt\n");
    EXPECT_EQ(r.err, "");
}

// Ctrl-C in the middle of a search: what was found up to then is printed
// with the two summary lines, and the status is that of SIGINT.
TEST_F(TvfindTest, InterruptStopsTheSearchAndReportsWhatWasFound) {
    MakeLongListing();
    const std::string whole = Run("c", "'*.txt'").out;
    ASSERT_GT(whole.size(), 600u * 1024);

    // Standard output is a pipe read only after the interrupt: the program
    // waits in its first write of results, in the middle of the walk.
    int out0 = -1;
    const pid_t pid = Start(root_ / "c", root_ / "c", {"*.txt"}, out0);
    ASSERT_GE(pid, 0);
    pollfd ready{out0, POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, 30000), 1);
    ASSERT_EQ(kill(pid, SIGINT), 0);
    std::string got;
    char buf[65536];
    for (ssize_t n; (n = read(out0, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
    close(out0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);

    ASSERT_FALSE(got.empty());
    EXPECT_LT(got.size(), whole.size());
    EXPECT_EQ(whole.compare(0, got.size(), got), 0) << "not a prefix of the whole search";
    EXPECT_EQ(got.back(), '\n');
    const long lines = std::count(got.begin(), got.end(), '\n');
    EXPECT_EQ(ReadFile(root_ / "err"),
              "Files Found: " + std::to_string(lines) + "\nOn Drives: C \n");
}

// A drive whose folders answer slowly, one with EIO and one never (a stalled
// network share): the search waits at the hung folder, having written out
// every file found before it; Ctrl-C or SIGTERM then ends it at once, with
// those files, the two summary lines and the signal's status, although a
// helper still sits in the read that never returns.
TEST_F(TvfindTest, StopEndsTheSearchAtAFolderThatNeverAnswers) {
    const fs::path drive = root_ / "stalled";
    fs::create_directories(drive);
    const std::string before =
        "C:\\r1.txt\n"
        "C:\\b\\b1.txt\n"
        "C:\\b\\good2\\g2.txt\n"
        "C:\\b\\good1\\g1.txt\n";
    const struct {
        int signal;
        int status;
    } stops[] = {{SIGINT, 130}, {SIGTERM, 143}};
    for (const auto& stop : stops) {
        SCOPED_TRACE(stop.signal);
        // The walk: the root, b, good2, good1, eio (nothing, quietly), a_hang.
        dos::testing::StallFs stallfs;
        const std::string failed =
            stallfs.Mount(drive.string(), {"--delay", "20", "--hang", "b/a_hang", "--eio", "b/eio",
                                           "r1.txt", "b/b1.txt", "b/good1/g1.txt", "b/good2/g2.txt",
                                           "b/eio/e.txt", "b/a_hang/x.txt"});
        if (!failed.empty())
            GTEST_SKIP() << "cannot mount a FUSE drive of the test's own: " << failed;

        int out0 = -1;
        const pid_t pid = Start(root_, drive, {"--drives", "C", "*.txt"}, out0);
        ASSERT_GE(pid, 0);
        // Everything before the hung folder comes out while the search waits
        // there; a minute is the outer bound, so that a fault fails, not hangs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        const auto remaining = [&deadline] {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            return static_cast<int>(std::max<long long>(0, left.count()));
        };
        std::string got;
        char buf[4096];
        while (got.size() < before.size()) {
            pollfd ready{out0, POLLIN, 0};
            if (poll(&ready, 1, remaining()) != 1) break;
            const ssize_t n = read(out0, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
        EXPECT_EQ(got, before) << "what was found before the hung folder";
        ASSERT_EQ(kill(pid, stop.signal), 0);
        for (;;) {
            pollfd ready{out0, POLLIN, 0};
            if (poll(&ready, 1, remaining()) != 1) break;
            const ssize_t n = read(out0, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
        close(out0);
        int status = 0;
        pid_t ended = 0;
        while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && remaining() > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (ended != pid) {
            kill(pid, SIGKILL);
            stallfs.Unmount();  // ends the read the program is stuck in
            waitpid(pid, &status, 0);
            FAIL() << "tvfind did not end within a minute of the signal";
        }
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), stop.status);
        EXPECT_EQ(got, before);
        EXPECT_EQ(ReadFile(root_ / "err"), "Files Found: 4\nOn Drives: C \n");
    }
}

// Under any limit on the program's memory, from one too small to load it to
// one that a search of a few thousand folders fits in, tvfind ends with a
// status of its own, never by a signal (an exception escaping a thread ends a
// program with SIGABRT): 0, or 3 with a message saying the results are
// incomplete.
TEST_F(TvfindTest, ShortOfMemoryEndsWithAStatusNeverASignal) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A sanitizer's runtime reserves terabytes of address space for its
    // shadow memory at start-up: under any of these limits it cannot start.
    // The plain build runs this test.
    return;
#endif
    MakeLongListing();
    dos::testing::GenerateTree(tree_, 3, 300);
    for (const rlim_t mib : {8, 12, 16, 18, 20, 24, 32, 48, 64, 128, 400}) {
        SCOPED_TRACE(mib);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            const int err = open((root_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(err, STDERR_FILENO);
            if (chdir(root_.c_str()) != 0) _exit(99);
            const std::string drives = "DOSDRIVES=C=" + (root_ / "c").string();
            putenv(const_cast<char*>(drives.c_str()));
            const rlimit limit{mib << 20, mib << 20};
            setrlimit(RLIMIT_AS, &limit);
            execl(TVFIND_PATH, "tvfind", "--drives", "C", "--host", "*",
                  static_cast<char*>(nullptr));
            _exit(98);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        const std::string err = ReadFile(root_ / "err");
        ASSERT_FALSE(WIFSIGNALED(status)) << "signal " << WTERMSIG(status) << ": " << err;
        const int code = WEXITSTATUS(status);
        // 127: the loader itself found no room for the program's libraries,
        // and said so.
        EXPECT_TRUE(code == 0 || code == 3 || code == 127) << code << ": " << err;
        if (code != 0) {
            EXPECT_FALSE(err.empty());
        }
        if (code == 3) {
            EXPECT_NE(err.find("incomplete"), std::string::npos) << err;
        }
    }
}

}  // namespace
