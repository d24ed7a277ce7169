// The real install program on a pseudo-terminal of 80 x 24, with a temporary
// distribution disk as A: and a hard disk as C: (DOSDRIVES): what only a real
// terminal shows (the whole installation, Ctrl-C, signals, the terminal given
// back). Every other path through the installer runs on the scripted console
// in install_test.cpp.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/installer_fixture.h"
#include "testing/pty_driver.h"
#include "testing/stallfs_fixture.h"
#include "testing/temp_tree.h"
#include "testing/unprivileged.h"

namespace {

namespace fs = std::filesystem;
namespace keys = conio::keys;
using install::test::ReadHostFile;
using install::test::WriteHostFile;

// Sleeps of the installer add up to 17 seconds in a full run.
constexpr int kScreenTimeoutMs = 30000;

const char kDataFile[] =
    "!# the test product\r\n"
    "TEST PRODUCT 1.0\r\nY\r\nY\r\nY\r\nC\r\n\\TROVEL\r\nC:\\\r\n!~\r\n"
    "This installs TEST PRODUCT 1.0.\r\n!~\r\n"
    "PATH %PATH%;%DRIVE%%DIRECT%\r\n!~\r\n"
    "Type TV to start it.\r\n!~\r\n";

const char kAutoexec[] = "@ECHO OFF\r\nPROMPT $P$G\r\n";
const std::string kProgram(
    "\x7f"
    "ELF\0\1\2 program bytes",
    22);

class InstallerRun : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(Disk());
        fs::create_directories(C());
        WriteHostFile(Disk() / "INSTALL.DAT", kDataFile);
        WriteHostFile(Disk() / "tv", kProgram);
        fs::permissions(Disk() / "tv", fs::perms::owner_all | fs::perms::group_read |
                                           fs::perms::group_exec | fs::perms::others_read |
                                           fs::perms::others_exec);
        WriteHostFile(Disk() / "README.TXT", "read me\r\n");
        WriteHostFile(Disk() / ".hidden", "not for copying");
        // 16 MiB with one byte of data in the middle: its copy keeps the holes.
        {
            std::ofstream sparse(Disk() / "SPARSE.DAT", std::ios::binary);
            sparse.seekp(8 << 20);
            sparse << 'x';
        }
        fs::resize_file(Disk() / "SPARSE.DAT", 16 << 20);
        WriteHostFile(C() / "AUTOEXEC.BAT", kAutoexec);
    }
    fs::path Disk() const { return root_ / "disk"; }
    fs::path C() const { return root_ / "c"; }
    fs::path CwdFile() const { return root_ / "cwd"; }

    void Start(const std::string& cwdFile = "", const std::vector<std::string>& env = {},
               int cols = 80) {
        conio::PtyDriver::Options options;
        options.argv = {INSTALL_PATH};
        options.cwd = Disk().string();
        options.env = {"DOSDRIVES=A=" + Disk().string() + ";C=" + C().string(),
                       "INSTALL_CWD_FILE=" + (cwdFile.empty() ? CwdFile().string() : cwdFile),
                       // Every screen and key of the road, without its seconds of pauses.
                       "CONIO_PAUSE_PERCENT=1"};
        options.env.insert(options.env.end(), env.begin(), env.end());
        options.cols = cols;
        options.rows = 24;
        std::string error;
        ASSERT_TRUE(driver_.Start(options, error)) << error;
    }

    // Waits for the next key wait, checks that its screen shows `text`, then types `typed`.
    void Step(const std::string& text, const std::string& typed) {
        ASSERT_TRUE(driver_.NextScreen(screen_, kScreenTimeoutMs)) << "waiting for: " << text;
        ASSERT_TRUE(screen_.Contains(text)) << "expected \"" << text << "\" on\n" << screen_.Text();
        driver_.Type(typed);
    }

    // The program ends with status 0 and gives the terminal back.
    void ExpectCleanEnd(int status = 0) {
        EXPECT_EQ(driver_.Wait(kScreenTimeoutMs), status);
        const std::string& out = driver_.Output();
        const size_t taken = out.rfind("\x1b[?1049h");
        const size_t back = out.rfind("\x1b[?1049l");
        ASSERT_NE(back, std::string::npos) << "alternate screen never left";
        EXPECT_GT(back, taken);
        termios modes{};
        ASSERT_EQ(tcgetattr(driver_.Master(), &modes), 0);
        EXPECT_TRUE(modes.c_lflag & ICANON);
        EXPECT_TRUE(modes.c_lflag & ECHO);
    }

    // The title screen, the introduction and the destination form, accepted.
    void UpToTheCopy(const std::string& autoexecAnswer) {
        Step("This installs TEST PRODUCT 1.0.", keys::kEnter);
        ASSERT_TRUE(screen_.Contains("TEST PRODUCT 1.0"));
        ASSERT_TRUE(screen_.Contains("Installation Program"));
        Step("Install directory: \\TROVEL", keys::kF10);
        Step("Automatically modify your autoexec.bat file (Y/N): Y", autoexecAnswer);
    }

    // The whole road, AUTOEXEC update included, and what it leaves. An
    // AUTOEXEC that ends with Ctrl-Z gets its line before it.
    void InstallAndCheck(const std::string& autoexec = kAutoexec) {
        WriteHostFile(C() / "AUTOEXEC.BAT", autoexec);
        Start();
        UpToTheCopy("y");
        Step("Name of your autoexec.bat file: C:\\AUTOEXEC.BAT", keys::kEnter);
        Step("Save your original autoexec.bat file as: C:\\AUTOEXEC.VLM", keys::kEnter);
        Step("Successfully installed.", keys::kEnter);
        Step("Type TV to start it.", keys::kEnter);
        ExpectCleanEnd();

        const fs::path dest = C() / "TROVEL";
        EXPECT_EQ(ReadHostFile(dest / "tv"), kProgram);
        EXPECT_EQ(fs::status(dest / "tv").permissions(), fs::status(Disk() / "tv").permissions());
        EXPECT_EQ(ReadHostFile(dest / "INSTALL.DAT"), kDataFile);
        EXPECT_EQ(ReadHostFile(dest / "README.TXT"), "read me\r\n");
        EXPECT_FALSE(fs::exists(dest / ".hidden"));
        struct stat sparse {};
        ASSERT_EQ(stat((dest / "SPARSE.DAT").c_str(), &sparse), 0);
        EXPECT_EQ(sparse.st_size, 16 << 20);
        EXPECT_LE(sparse.st_blocks * 512, 65536) << "the holes of a sparse file stay holes";
        EXPECT_EQ(ReadHostFile(dest / "SPARSE.DAT").find_first_not_of('\0'), size_t{8 << 20});
        EXPECT_FALSE(fs::exists(dest / "instjunk"));
        EXPECT_FALSE(fs::exists(Disk() / "instjunk"));
        EXPECT_EQ(ReadHostFile(C() / "AUTOEXEC.VLM"), autoexec);
        const bool ctrlZ = autoexec.ends_with('\x1A');
        EXPECT_EQ(ReadHostFile(C() / "AUTOEXEC.BAT"), autoexec.substr(0, autoexec.size() - ctrlZ) +
                                                          "PATH %PATH%;C:\\TROVEL\r\n" +
                                                          (ctrlZ ? "\x1A" : ""));
        EXPECT_EQ(ReadHostFile(CwdFile()), dest.string());
        for (const auto& entry : fs::recursive_directory_iterator(root_)) {
            EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
        }
    }

    dos::testing::TempTree tree_;
    fs::path root_ = tree_.Host();
    conio::PtyDriver driver_;
    conio::ScreenDump screen_;
};

TEST_F(InstallerRun, FullInstallation) { InstallAndCheck(); }

// A distribution disk is often read-only (a mounted image, a CD): nothing is
// written there, not even the scratch file of the AUTOEXEC backup. The disk
// is bound read-only in a mount namespace of a child's own.
TEST_F(InstallerRun, FullInstallationFromAReadOnlyDisk) {
    const auto mountPrivately = [] {
        return unshare(CLONE_NEWNS) == 0 &&
               mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    };
    const pid_t probe = fork();
    if (probe == 0) _exit(mountPrivately() ? 0 : 1);
    int status = 0;
    waitpid(probe, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        GTEST_SKIP() << "mounting a file system needs CAP_SYS_ADMIN";
    }
    dos::testing::RunInChild([&] {
        ASSERT_TRUE(mountPrivately());
        const std::string disk = Disk().string();
        ASSERT_EQ(mount(disk.c_str(), disk.c_str(), nullptr, MS_BIND, nullptr), 0);
        ASSERT_EQ(mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr),
                  0);
        ASSERT_LT(open((Disk() / "probe").c_str(), O_CREAT | O_WRONLY, 0600), 0);
        ASSERT_EQ(errno, EROFS);
        InstallAndCheck(std::string(kAutoexec) + "\x1A");
    });
}

// Where the terminal keeps F1 and F10 for itself, Esc and a digit at once are
// those keys: Esc 1 shows the information, Esc 0 accepts the destination.
// Esc followed by a digit only after the Esc wait is Esc, which abandons.
TEST_F(InstallerRun, EscAndADigitAreTheFunctionKeys) {
    Start();
    Step("This installs TEST PRODUCT 1.0.", keys::kEnter);
    Step("Install directory: \\TROVEL",
         "\x1b"
         "1");
    Step("Trovel 2.0 file finder distribution disk", keys::kEnter);
    Step("Install directory: \\TROVEL",
         "\x1b"
         "0");
    Step("Automatically modify your autoexec.bat file (Y/N): Y", "n");
    Step("Successfully installed.", keys::kEnter);
    Step("Type TV to start it.", keys::kEnter);
    ExpectCleanEnd();
    EXPECT_TRUE(fs::exists(C() / "TROVEL" / "tv"));
}

// A control character typed into the directory field is refused, never
// stored: the destination is made without it.
TEST_F(InstallerRun, ControlCharactersTypedIntoAFieldAreRefused) {
    Start();
    Step("This installs TEST PRODUCT 1.0.", keys::kEnter);
    // Over the start of "\TROVEL": "\", Ctrl-Z, Ctrl-A, Ctrl-\, "A".
    for (const char* key : {keys::kTab, "\\", "\x1a", "\x01", "\x1c", "A"}) {
        Step("Where To Install", key);
    }
    Step("Install directory: \\AROVEL", keys::kF10);
    Step("Automatically modify your autoexec.bat file (Y/N): Y", "n");
    Step("Successfully installed.", keys::kEnter);
    Step("Type TV to start it.", keys::kEnter);
    ExpectCleanEnd();
    EXPECT_TRUE(fs::exists(C() / "AROVEL" / "tv"));
}

// A destination with a character DOS refuses in names is refused as DOS
// refuses it, and nothing is made.
class RefusedDestination : public InstallerRun,
                           public ::testing::WithParamInterface<const char*> {};

TEST_P(RefusedDestination, IsNotMade) {
    Start();
    Step("This installs TEST PRODUCT 1.0.", keys::kEnter);
    // Over the start of "\TROVEL": "\A", the character, "OVEL".
    for (const std::string& key :
         {std::string(keys::kTab), std::string("\\"), std::string("a"), std::string(GetParam())}) {
        Step("Where To Install", key);
    }
    Step("Where To Install", keys::kF10);
    Step("Automatically modify your autoexec.bat file (Y/N): Y", "n");
    Step("Error: Unable to create directory.", keys::kEnter);
    Step("Errors encountered during installation!", keys::kEnter);
    ExpectCleanEnd();
    EXPECT_EQ(std::distance(fs::directory_iterator(C()), fs::directory_iterator()), 1)
        << "nothing beside AUTOEXEC.BAT";
}

INSTANTIATE_TEST_SUITE_P(InstallerRun, RefusedDestination,
                         ::testing::Values("*", "?", "<", ">", "|", "\""));

// On a monochrome terminal the field being edited shows apart from its box
// (reverse and bold): underlined, as the monochrome adapter shows blue.
TEST_F(InstallerRun, MonochromeFieldUnderEditShows) {
    Start("", {"NO_COLOR=1", "TERM=vt220"});
    Step("This installs TEST PRODUCT 1.0.", keys::kEnter);
    const size_t mark = driver_.Output().size();
    Step("Install directory: \\TROVEL", keys::kEsc);
    EXPECT_NE(driver_.Output().find("\x1b[0;7;4mC", mark), std::string::npos)
        << "the drive field, underlined";
    EXPECT_NE(driver_.Output().find("\x1b[0;7;1m", mark), std::string::npos) << "its box";
}

// A terminal too small is refused; the line ends after the key, so the
// shell's prompt starts on its own line.
TEST_F(InstallerRun, TooSmallATerminalIsRefusedOnWholeLines) {
    Start("", {}, 60);
    ASSERT_TRUE(driver_.WaitForOutput("Press any key to halt: ")) << driver_.Output();
    driver_.Type("k");
    EXPECT_EQ(driver_.Wait(kScreenTimeoutMs), 1);
    const std::string& out = driver_.Output();
    EXPECT_NE(out.find("terminal is 60x24; at least 80x24 is needed"), std::string::npos) << out;
    EXPECT_TRUE(out.ends_with("\r\n")) << out;
}

// A Latin-1 terminal, as a user's would be (the locale made with localedef):
// frames in its line-drawing set, text in Latin-1, never a C1 control byte,
// and a typed Latin-1 character reaches the folder's name.
TEST_F(InstallerRun, Latin1TerminalGetsItsOwnSet) {
    const std::string locales = (root_ / "locales").string();
    fs::create_directories(locales);
    ASSERT_EQ(std::system(("localedef -i en_US -f ISO-8859-1 " + locales +
                           "/en_US.ISO-8859-1 >/dev/null 2>&1")
                              .c_str()),
              0)
        << "localedef could not make en_US.ISO-8859-1";
    Start("", {"LOCPATH=" + locales, "LC_ALL=en_US.ISO-8859-1", "TERM=xterm"});
    Step("This installs TEST PRODUCT 1.0.", keys::kEnter);
    for (const char* key : {keys::kTab, "\\", "\xE9"}) Step("Where To Install", key);
    Step("Install directory: \\\u00e9ROVEL", keys::kF10);
    Step("Automatically modify your autoexec.bat file (Y/N): Y", "n");
    Step("Successfully installed.", keys::kEnter);
    Step("Type TV to start it.", keys::kEnter);
    ExpectCleanEnd();
    EXPECT_EQ(ReadHostFile(C() / "\u00e9ROVEL" / "tv"), kProgram);
    const std::string& out = driver_.Output();
    EXPECT_NE(out.find("\x1b(0lqqq"), std::string::npos) << "the frame in the line-drawing set";
    EXPECT_NE(out.find("\\\xE9ROVEL"), std::string::npos) << "the typed name in Latin-1";
    for (size_t i = 0; i < out.size(); ++i) {
        const auto byte = static_cast<uint8_t>(out[i]);
        ASSERT_FALSE(byte >= 0x80 && byte < 0xA0) << "byte " << int(byte) << " at " << i;
    }
}

// A final directory that cannot be handed to the shell is said after the
// terminal is given back; the installation stands.
TEST_F(InstallerRun, AnUnwritableCwdFileIsReported) {
    Start("/dev/full");
    UpToTheCopy("n");
    Step("Successfully installed.", keys::kEnter);
    Step("Type TV to start it.", keys::kEnter);
    ExpectCleanEnd();
    const std::string& out = driver_.Output();
    const size_t said = out.find("install: cannot write the final directory to /dev/full");
    ASSERT_NE(said, std::string::npos) << out;
    EXPECT_GT(said, out.rfind("\x1b[?1049l"));
    EXPECT_TRUE(fs::exists(C() / "TROVEL" / "tv"));
}

TEST_F(InstallerRun, CtrlCEndsAtOnce) {
    Start();
    Step("This installs TEST PRODUCT 1.0.", keys::kEnter);
    Step("Where To Install", "\x03");
    ExpectCleanEnd(128 + SIGINT);
    EXPECT_FALSE(fs::exists(C() / "TROVEL"));
}

// A copy cut short by a signal leaves nothing under a temporary name in the
// destination: three installations at once, each ended by its signal while
// the big file on its disk is being copied. The big file is read slowly from
// a drive of the test's own, so each copy is still under way when its signal
// comes.
TEST_F(InstallerRun, SignalDuringTheCopyLeavesNoTemporaryFile) {
    struct Run {
        const char* what;
        int signal;
        std::string typed;  // typed instead of sending the signal
        fs::path disk{}, c{};
        conio::PtyDriver driver{};
        conio::ScreenDump screen{};
        bool ended = false;
    };
    Run runs[] = {{"SIGTERM", SIGTERM, ""}, {"SIGHUP", SIGHUP, ""}, {"Ctrl-C", SIGINT, "\x03"}};
    // 64 MiB, each read of it waiting 20 ms: seconds to copy.
    dos::testing::StallFs slowDrive;
    fs::create_directories(root_ / "slow");
    const std::string failed =
        slowDrive.Mount((root_ / "slow").string(), {"--delay", "20", "--slow", "BIG.BIN"});
    if (!failed.empty()) GTEST_SKIP() << "cannot mount a FUSE drive of the test's own: " << failed;
    const fs::path big = root_ / "slow" / "BIG.BIN";
    int n = 0;
    for (Run& run : runs) {
        run.disk = root_ / ("disk" + std::to_string(n));
        run.c = root_ / ("c" + std::to_string(n++));
        fs::create_directories(run.c);
        fs::copy(Disk(), run.disk);
        fs::create_symlink(big, run.disk / "BIG.BIN");
        conio::PtyDriver::Options options;
        options.argv = {INSTALL_PATH};
        options.cwd = run.disk.string();
        options.env = {"DOSDRIVES=A=" + run.disk.string() + ";C=" + run.c.string()};
        std::string error;
        ASSERT_TRUE(run.driver.Start(options, error)) << error;
    }
    for (const char* key : {keys::kEnter, keys::kF10, "n"}) {
        for (Run& run : runs) {
            ASSERT_TRUE(run.driver.NextScreen(run.screen, kScreenTimeoutMs)) << run.what;
            run.driver.Type(key);
        }
    }
    auto unfinished = [](const fs::path& dir) {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(dir, ec)) {
            const std::string name = entry.path().filename().string();
            if (name.ends_with(".tmp")) names.push_back(name);
        }
        return names;
    };
    // Each run is ended once its big file is being written: its temporary
    // file (temporary names do not tell the target) has grown past the small
    // files' sizes. The copy takes seconds; a minute at most is waited.
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (bool waiting = true; waiting && std::chrono::steady_clock::now() < end;) {
        waiting = false;
        for (Run& run : runs) {
            if (run.ended) continue;
            waiting = true;
            std::error_code ec;
            for (const auto& entry : fs::recursive_directory_iterator(run.c, ec)) {
                if (!entry.path().filename().string().ends_with(".tmp")) continue;
                std::error_code sizeError;
                const auto size = entry.file_size(sizeError);
                if (sizeError || size < (1u << 20)) continue;
                run.typed.empty() ? run.driver.Signal(run.signal) : run.driver.Type(run.typed);
                run.ended = true;
                break;
            }
        }
        if (waiting) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (Run& run : runs) {
        SCOPED_TRACE(run.what);
        EXPECT_TRUE(run.ended) << "the big file was never seen being copied";
        EXPECT_EQ(run.driver.Wait(kScreenTimeoutMs), 128 + run.signal);
        EXPECT_EQ(unfinished(run.c), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(run.c / "TROVEL" / "BIG.BIN"));
        termios modes{};
        ASSERT_EQ(tcgetattr(run.driver.Master(), &modes), 0);
        EXPECT_TRUE(modes.c_lflag & ICANON) << "terminal given back";
    }
}

}  // namespace
