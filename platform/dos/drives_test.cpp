/*
 * Checks how drive maps are built and how a host directory becomes a current drive and directory.
 * The parsing functions are pure, so their tests feed them literal DOSDRIVES values and mount
 * tables and compare the results. Init and InitFromEnvironment replace the process-wide layer
 * state, which GetDrive, GetCurDir and internal::State() then read back. A test must therefore set
 * up its own map before it queries anything, and the map it leaves stays in force until the next
 * initialisation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "dos/internal.h"
#include "testing/temp_tree.h"

namespace dos {
namespace {

using testing::MapTree;
using testing::TempTree;

TEST(ParseDriveMap, AcceptsLettersInAnyCaseAndAbsolutePaths) {
    DriveMap map;
    std::string error;
    // The empty entry after the last ";" is skipped, and normalising drops the trailing slash of
    // "dosc/".
    ASSERT_TRUE(ParseDriveMap("a=/srv/disk;C=/home/ann/dosc/;", map, error)) << error;
    EXPECT_EQ(map.host[0], "/srv/disk");
    EXPECT_EQ(map.host[2], "/home/ann/dosc");
    EXPECT_EQ(map.host[1], "");
    ASSERT_TRUE(ParseDriveMap("Z=/", map, error)) << error;
    EXPECT_EQ(map.host[25], "/");
}

TEST(ParseDriveMap, RejectsMalformedValuesWithAMessage) {
    // "" and ";" hold only empty entries, so they fail at the end for want of a drive. "C=/x;c=/y"
    // fails because both letters fold to index 2.
    const char* bad[] = {"",     ";",     "C",    "C=",        "C=relative/path",
                         "1=/x", "CD=/x", "C:/x", "C=/x;c=/y", " C=/x"};
    for (const char* spec : bad) {
        DriveMap map;
        std::string error;
        EXPECT_FALSE(ParseDriveMap(spec, map, error)) << spec;
        EXPECT_FALSE(error.empty()) << spec;
    }
}

TEST(DefaultDriveMap, GivesBlockDeviceMediaTheNextLettersInMountPathOrder) {
    // Only /dev/ sources under the media folders count, which leaves out /mnt/ram (source "tmpfs")
    // and /srv/data. The two cdrom lines collapse into one, so three paths remain, sorted into D:,
    // E: and F:.
    const char* mounts =
        "/dev/sda1 / ext4 rw 0 0\n"
        "proc /proc proc rw 0 0\n"
        "/dev/sdc1 /run/media/ann/USB\\040STICK vfat rw 0 0\n"
        "/dev/sdb1 /media/cdrom iso9660 ro 0 0\n"
        "tmpfs /mnt/ram tmpfs rw 0 0\n"
        "/dev/sdd1 /mnt ext4 rw 0 0\n"
        "/dev/sde1 /srv/data ext4 rw 0 0\n"
        "/dev/sdf1 /media/cdrom iso9660 ro 0 0\n";
    const DriveMap map = DefaultDriveMap(mounts);
    EXPECT_EQ(map.host[2], "/");
    EXPECT_EQ(map.host[3], "/media/cdrom");
    EXPECT_EQ(map.host[4], "/mnt");
    EXPECT_EQ(map.host[5], "/run/media/ann/USB STICK");
    EXPECT_EQ(map.host[6], "");
}

TEST(PseudoMountPoints, NamesKernelFileSystemsOnly) {
    const auto points = internal::PseudoMountPoints(
        "/dev/sda1 / ext4 rw 0 0\nproc /proc proc rw 0 0\nsysfs /sys sysfs rw 0 0\n"
        "tmpfs /tmp tmpfs rw 0 0\ncgroup2 /sys/fs/cgroup cgroup2 rw 0 0\n");
    EXPECT_EQ(points, (std::vector<std::string>{"/proc", "/sys", "/sys/fs/cgroup"}));
}

TEST(FullReadMounts, TrustsShortReadsOnLocalDiskFileSystemsOnly) {
    const auto mounts = internal::FullReadMounts(
        "/dev/sda1 / ext4 rw 0 0\n"
        "server:/x /mnt/net nfs rw 0 0\n"
        "sshfs#a /mnt/net/deep fuse.sshfs rw 0 0\n"
        "/dev/sdb1 /srv xfs rw 0 0\n"
        "/dev/sdc1 /srv fuseblk rw 0 0\n");  // mounted over /srv: this one counts
    // Longest path first, because ShortReadIsEnd takes the first mount that contains a folder:
    // /mnt/net/deep has to come before /mnt/net, and "/" last.
    const std::vector<std::pair<std::string, bool>> expected = {
        {"/mnt/net/deep", false}, {"/mnt/net", false}, {"/srv", false}, {"/", true}};
    EXPECT_EQ(mounts, expected);
}

TEST(Init, TakesTheDriveWithTheLongestPrefixAndItsDirectory) {
    TempTree tree({"sub/deep/", "dee/"});
    MapTree(tree, "sub/deep", "sub");
    // GetDrive counts from 1, so 4 is D:. In GetCurDir, 0 means the current drive and 3 is C:,
    // whose directory stays empty because Init sets only the current drive's.
    EXPECT_EQ(GetDrive(), 4);
    std::string dir;
    ASSERT_EQ(GetCurDir(0, dir), 0);
    EXPECT_EQ(dir, "deep");
    ASSERT_EQ(GetCurDir(3, dir), 0);
    EXPECT_EQ(dir, "");

    // "dee" is no directory of D: even though "sub/dee" is a prefix of the text.
    MapTree(tree, "dee", "sub/dee");
    EXPECT_EQ(GetDrive(), 3);
}

TEST(Init, MapsZToTheHostRootForAStartOutsideEveryDrive) {
    TempTree tree({"c/", "elsewhere/x/"});
    DriveMap map;
    map.host[2] = tree.Host("c");
    Init(map, tree.Host("elsewhere/x"));
    EXPECT_EQ(GetDrive(), 26);
    EXPECT_EQ(internal::State().map.host[25], "/");
    std::string dir;
    ASSERT_EQ(GetCurDir(0, dir), 0);
    // With Z: at "/", the DOS directory is the whole host path less its leading slash.
    std::string expected = tree.Host("elsewhere/x").substr(1);
    std::replace(expected.begin(), expected.end(), '/', '\\');
    EXPECT_EQ(dir, expected);
}

TEST(InitFromEnvironment, ReportsAMalformedValueAndUsesTheDefaultMap) {
    const char* old = std::getenv("DOSDRIVES");
    // Copied because setenv may invalidate the text that getenv returned; later `old` is only
    // tested for null.
    const std::string saved = old ? old : "";
    setenv("DOSDRIVES", "C=relative", 1);
    ::testing::internal::CaptureStderr();
    const std::string report = InitFromEnvironment();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, report + "\n");  // the same words for a program that also shows them
    EXPECT_NE(err.find("DOSDRIVES"), std::string::npos) << err;
    EXPECT_NE(err.find("not absolute"), std::string::npos) << err;
    EXPECT_EQ(internal::State().map.host[2], "/");

    TempTree tree;
    setenv("DOSDRIVES", ("q=" + tree.Host()).c_str(), 1);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(InitFromEnvironment(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(internal::State().map.host[16], tree.Host());
    // A valid DOSDRIVES replaces the default map whole, so C: is gone.
    EXPECT_EQ(internal::State().map.host[2], "");

    if (old) {
        setenv("DOSDRIVES", saved.c_str(), 1);
    } else {
        unsetenv("DOSDRIVES");
    }
}

}  // namespace
}  // namespace dos
