// Runs the tvfind program on a temporary tree with its own drive map.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class TvfindTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "tvfind-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root_ = tmpl;
    }
    void TearDown() override { fs::remove_all(root_); }

    void Make(std::initializer_list<std::string> files, const std::string& bytes = "") {
        for (const std::string& f : files) {
            fs::create_directories((root_ / f).parent_path());
            std::ofstream(root_ / f, std::ios::binary) << bytes;
        }
    }

    struct Result {
        int status = -1;
        std::string out, err;
    };

    // Runs `args` (already quoted for the shell) in the folder `cwd` of the tree,
    // with C: and D: mapped to the tree's folders c and d.
    Result Run(const std::string& cwd, const std::string& args, const std::string& pipe = "") {
        fs::create_directories(root_ / "c");
        fs::create_directories(root_ / "d");
        std::string cmd = "cd '" + (root_ / cwd).string() +
                          "' && DOSDRIVES='C=" + (root_ / "c").string() +
                          ";D=" + (root_ / "d").string() + "' " + TVFIND_PATH + " " + args +
                          " 2>'" + (root_ / "err").string() + "'";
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

    fs::path root_;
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
    for (const char* args : {"", "'*.txt' extra"}) {
        SCOPED_TRACE(args);
        Result r = Run("c", args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("usage: tvfind SPEC", 0), 0u) << r.err;
    }
}

// Far more output than a pipe holds, read only in part: no error, status 0.
TEST_F(TvfindTest, ClosedPipeEndsQuietly) {
    for (int dir = 0; dir < 20; ++dir) {
        for (int i = 0; i < 1000; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "c/dir%02d/a-rather-long-file-name-%04d.txt", dir, i);
            Make({name});
        }
    }
    Result r = Run("c", "'*'", "head -n 1");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "C:\\dir19\\a-rather-long-file-name-0000.txt\n");
    EXPECT_EQ(r.err, "");
}

}  // namespace
