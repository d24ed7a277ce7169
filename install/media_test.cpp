// The distribution disk as `make dist` makes it (stripped programs, within a
// 1.44 MB floppy), installed by the real program on a pseudo-terminal from
// the media people have and onto them: a FAT12 floppy image and a plain ISO
// 9660 CD image (no Rock Ridge: every file 0444), both mounted read-only
// through FUSE, and a FAT32 hard disk image mounted read-write through FUSE.
// No kernel FAT or ISO mount is used. Each mount lives in a mount namespace
// of a child process of its own and is torn down however the test ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/pty_driver.h"
#include "testing/temp_tree.h"
#include "testing/unprivileged.h"

namespace {

namespace fs = std::filesystem;
namespace keys = conio::keys;

constexpr int kScreenTimeoutMs = 30000;
// The data area of a 1.44 MB floppy, and the FAT12 image the disk goes on.
// Programs built with the sanitizers' checks, which no user gets, are
// several times larger: their disk goes on the largest FAT12 image.
#ifdef TROVEL_SANITIZED_PROGRAMS
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
constexpr uintmax_t kFloppyBytes = 1457664;
// Esc and a digit at once: F10 where a terminal keeps F10 for its menu.
constexpr const char* kEscZero =
    "\x1b"
    "0";

std::string ReadHostFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a command line; true when it exits with 0. Its output goes to `log`.
bool RunCommand(const std::string& command, const fs::path& log) {
    return std::system((command + " >>'" + log.string() + "' 2>&1").c_str()) == 0;
}

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Whether the tool is on the PATH.
bool Have(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// A FUSE file system served by its own process in the foreground, mounted
// on `mountPoint` in the caller's mount namespace. The destructor unmounts
// it and ends the process; the process also ends when its parent dies.
class FuseMount {
public:
    FuseMount(std::vector<std::string> argv, const fs::path& mountPoint, const fs::path& log)
        : mountPoint_(mountPoint) {
        struct stat before {};
        stat(mountPoint.c_str(), &before);
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (out >= 0) {
                dup2(out, 1);
                dup2(out, 2);
            }
            std::vector<char*> args;
            for (std::string& a : argv) args.push_back(a.data());
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        // Mounted when the mount point shows another device; given up when
        // the server ends first, or after 20 seconds.
        for (int tries = 0; tries < 20000 && pid_ > 0; ++tries) {
            struct stat now {};
            if (stat(mountPoint.c_str(), &now) == 0 && now.st_dev != before.st_dev) {
                mounted_ = true;
                return;
            }
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            usleep(1000);
        }
    }
    ~FuseMount() {
        if (mounted_ && umount2(mountPoint_.c_str(), 0) != 0) {
            umount2(mountPoint_.c_str(), MNT_DETACH);
        }
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    FuseMount(const FuseMount&) = delete;
    FuseMount& operator=(const FuseMount&) = delete;
    bool Mounted() const { return mounted_; }

private:
    fs::path mountPoint_;
    pid_t pid_ = -1;
    bool mounted_ = false;
};

// A mount namespace of this process's own, so that no mount is ever seen
// outside it.
bool MountPrivately() {
    return unshare(CLONE_NEWNS) == 0 &&
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

class InstallFromMedia : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(C());
        fs::create_directories(Mnt());
        // The disk as make dist makes it.
        const fs::path bin = fs::path(INSTALL_PATH).parent_path();
        ASSERT_TRUE(RunCommand(std::string(kSanitized ? "DISK_BYTES=100000000 " : "") + "sh " +
                                   Quoted(DIST_DIR "/make-disk.sh") + " " +
                                   Quoted(bin.parent_path()) + " " + Quoted(Disk()),
                               Log()))
            << ReadHostFile(Log());
    }

    fs::path Disk() const { return root_ / "disk"; }
    fs::path C() const { return root_ / "c"; }
    fs::path Mnt() const { return root_ / "mnt"; }
    fs::path Log() const { return root_ / "log"; }

    // Why the test cannot run here, or nothing: the tools are missing, or
    // mounting through FUSE is not allowed (it needs CAP_SYS_ADMIN and
    // /dev/fuse). The test skips itself with it: a skip in a helper would
    // return from the helper alone.
    static std::string WhyNot(const std::vector<std::string>& tools) {
        for (const std::string& tool : tools) {
            if (!Have(tool)) return tool + " is not installed";
        }
        const pid_t probe = fork();
        if (probe == 0) _exit(MountPrivately() && access("/dev/fuse", R_OK | W_OK) == 0 ? 0 : 1);
        int status = 0;
        waitpid(probe, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            return "mounting through FUSE needs CAP_SYS_ADMIN and /dev/fuse";
        }
        return "";
    }

    // The installer from `a` (its working directory) with C: at `c`: Enter
    // through the introduction, Esc 0 for F10 on the destination, the
    // AUTOEXEC update as `autoexec` answers it, and the closing remarks.
    void Install(const fs::path& a, const fs::path& c, const std::string& autoexec) {
        conio::PtyDriver driver;
        conio::PtyDriver::Options options;
        options.argv = {INSTALL_PATH};
        options.cwd = a.string();
        options.env = {"DOSDRIVES=A=" + a.string() + ";C=" + c.string(), "CONIO_PAUSE_PERCENT=1"};
        std::string error;
        ASSERT_TRUE(driver.Start(options, error)) << error;
        conio::ScreenDump screen;
        const auto step = [&](const std::string& text, const std::string& typed) {
            ASSERT_TRUE(driver.NextScreen(screen, kScreenTimeoutMs)) << "waiting for: " << text;
            ASSERT_TRUE(screen.Contains(text)) << "expected \"" << text << "\" on\n"
                                               << screen.Text();
            driver.Type(typed);
        };
        step("This disk installs Trovel 2.0", keys::kEnter);
        step("Install directory: \\TROVEL", kEscZero);
        step("Automatically modify your autoexec.bat file (Y/N): Y", autoexec);
        if (autoexec == "y") {
            step("Name of your autoexec.bat file: C:\\AUTOEXEC.BAT", keys::kEnter);
            step("Save your original autoexec.bat file as: C:\\AUTOEXEC.VLM", keys::kEnter);
        }
        step("Successfully installed.", keys::kEnter);
        step("Trovel 2.0 is installed", keys::kEnter);
        EXPECT_EQ(driver.Wait(kScreenTimeoutMs), 0);
    }

    // Every file of the disk is in `dest` byte for byte (found ignoring case:
    // a CD may show its names in either), and the programs, by their own
    // names, can be run: by everyone, or where a FAT disk through FUSE
    // shows every file with modes of its own (0700 on Debian 12's fusefat,
    // 0755 on Debian 13's), at least by the owner.
    void ExpectInstalled(const fs::path& dest, mode_t execute = 0111) {
        std::vector<std::string> installed;
        for (const auto& entry : fs::directory_iterator(dest)) {
            installed.push_back(entry.path().filename().string());
        }
        const auto lower = [](std::string name) {
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return name;
        };
        size_t files = 0;
        for (const auto& entry : fs::directory_iterator(Disk())) {
            const std::string name = entry.path().filename().string();
            fs::path copy;
            for (const std::string& other : installed) {
                if (lower(other) == lower(name)) copy = dest / other;
            }
            ASSERT_FALSE(copy.empty()) << name << " is not installed";
            EXPECT_EQ(ReadHostFile(copy), ReadHostFile(entry.path())) << name;
            ++files;
        }
        EXPECT_EQ(files, 5u) << "install, tv, tvfind, INSTALL.DAT, README.TXT";
        EXPECT_EQ(installed.size(), files) << "nothing else, no scratch or temporary file";
        for (const char* program : {"install", "tv", "tvfind"}) {
            struct stat st {};
            ASSERT_EQ(stat((dest / program).c_str(), &st), 0) << program;
            EXPECT_EQ(st.st_mode & execute, execute)
                << program << " mode " << std::oct << st.st_mode;
        }
    }

    dos::testing::TempTree tree_;
    fs::path root_ = tree_.Host();
};

// make dist's disk: stripped programs, the whole of it within a floppy.
TEST_F(InstallFromMedia, TheDiskFitsAFloppy) {
    if (kSanitized) {
        // Only the size differs: the programs are still checked stripped.
        for (const char* name : {"install", "tv", "tvfind"}) {
            EXPECT_EQ(ReadHostFile(Disk() / name).find(".debug_info"), std::string::npos) << name;
        }
        return;
    }
    uintmax_t used = 0;
    for (const auto& entry : fs::directory_iterator(Disk())) {
        used += (entry.file_size() + 511) / 512 * 512;
        const std::string name = entry.path().filename().string();
        if (name == "install" || name == "tv" || name == "tvfind") {
            EXPECT_EQ(ReadHostFile(entry.path()).find(".debug_info"), std::string::npos)
                << name << " is not stripped";
        }
    }
    EXPECT_LE(used, kFloppyBytes);
}

// A FAT12 floppy made with mkfs.vfat and filled through fusefat (which keeps
// the names' case in long names), then mounted read-only as A:.
TEST_F(InstallFromMedia, FromAFat12Floppy) {
    if (const std::string why = WhyNot({"mkfs.vfat", "fusefat"}); !why.empty()) GTEST_SKIP() << why;
    const fs::path image = root_ / "floppy.img";
    const std::string size = kSanitized ? " 32000" : " 1440";  // kilobytes
    ASSERT_TRUE(RunCommand("mkfs.vfat -F 12 -C " + Quoted(image) + size, Log()))
        << ReadHostFile(Log());
    dos::testing::RunInChild([&] {
        ASSERT_TRUE(MountPrivately());
        {
            const FuseMount floppy({"fusefat", "-f", "-o", "rw+", image.string(), Mnt().string()},
                                   Mnt(), Log());
            ASSERT_TRUE(floppy.Mounted()) << ReadHostFile(Log());
            // Content only: fusefat sets no modes.
            for (const auto& entry : fs::directory_iterator(Disk())) {
                std::ofstream out(Mnt() / entry.path().filename(), std::ios::binary);
                out << ReadHostFile(entry.path());
                out.close();
                ASSERT_TRUE(out) << entry.path().filename() << " does not fit the floppy";
            }
        }
        const FuseMount floppy({"fusefat", "-f", "-o", "ro", image.string(), Mnt().string()}, Mnt(),
                               Log());
        ASSERT_TRUE(floppy.Mounted()) << ReadHostFile(Log());
        Install(Mnt(), C(), "n");
        // fusefat gives every file its own modes: the owner runs the copies.
        ExpectInstalled(C() / "TROVEL", 0100);
    });
}

// A CD without Rock Ridge or Joliet: every file reads as 0444, yet the
// installed programs run.
TEST_F(InstallFromMedia, FromAPlainIso9660Cd) {
    if (const std::string why = WhyNot({"genisoimage", "fuseiso"}); !why.empty())
        GTEST_SKIP() << why;
    const fs::path image = root_ / "cd.iso";
    ASSERT_TRUE(RunCommand("genisoimage -quiet -o " + Quoted(image) + " " + Quoted(Disk()), Log()))
        << ReadHostFile(Log());
    dos::testing::RunInChild([&] {
        ASSERT_TRUE(MountPrivately());
        const FuseMount cd({"fuseiso", "-n", image.string(), Mnt().string(), "-f"}, Mnt(), Log());
        ASSERT_TRUE(cd.Mounted()) << ReadHostFile(Log());
        struct stat st {};
        ASSERT_EQ(stat((Mnt() / "tv").c_str(), &st), 0);
        ASSERT_EQ(st.st_mode & 0777, 0444u) << "the CD gives no execute bit";
        Install(Mnt(), C(), "n");
        ExpectInstalled(C() / "TROVEL");
    });
}

// A FAT32 hard disk mounted read-write through fusefat as C:, its
// AUTOEXEC.BAT extended there. fusefat refuses a truncate to the size a file
// already has and any mode change; Debian 13's also refuses to rename over an
// existing file, so AUTOEXEC.BAT is rewritten in place there.
TEST_F(InstallFromMedia, OntoAFat32DiskThroughFuse) {
    if (const std::string why = WhyNot({"mkfs.vfat", "mcopy", "fusefat"}); !why.empty())
        GTEST_SKIP() << why;
    const fs::path image = root_ / "c.img";
    const fs::path autoexec = root_ / "AUTOEXEC.BAT";
    std::ofstream(autoexec, std::ios::binary) << "@ECHO OFF\r\nPATH C:\\DOS\r\n";
    ASSERT_TRUE(RunCommand("mkfs.vfat -F 32 -C " + Quoted(image) + " 40000", Log()))
        << ReadHostFile(Log());
    ASSERT_TRUE(RunCommand(
        "MTOOLS_SKIP_CHECK=1 mcopy -i " + Quoted(image) + " " + Quoted(autoexec) + " ::/", Log()))
        << ReadHostFile(Log());
    dos::testing::RunInChild([&] {
        ASSERT_TRUE(MountPrivately());
        const FuseMount disk({"fusefat", "-f", "-o", "rw+", image.string(), Mnt().string()}, Mnt(),
                             Log());
        ASSERT_TRUE(disk.Mounted()) << ReadHostFile(Log());
        Install(Disk(), Mnt(), "y");
        ExpectInstalled(Mnt() / "TROVEL", 0100);
        EXPECT_EQ(ReadHostFile(Mnt() / "AUTOEXEC.BAT"),
                  "@ECHO OFF\r\nPATH C:\\DOS\r\nPATH %PATH%;C:\\TROVEL\r\n");
        EXPECT_EQ(ReadHostFile(Mnt() / "AUTOEXEC.VLM"), "@ECHO OFF\r\nPATH C:\\DOS\r\n");
    });
    // What the image holds once unmounted, as another system reads it.
    const fs::path out = root_ / "tv.out";
    ASSERT_TRUE(RunCommand(
        "MTOOLS_SKIP_CHECK=1 mcopy -n -i " + Quoted(image) + " ::/TROVEL/tv " + Quoted(out), Log()))
        << ReadHostFile(Log());
    EXPECT_EQ(ReadHostFile(out), ReadHostFile(Disk() / "tv"));
}

}  // namespace
