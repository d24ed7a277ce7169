// A temporary folder tree for the layer's tests, built from a list of paths.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "dos/dos.h"

namespace dos::testing {

class TempTree {
public:
    /// Paths ending in "/" are folders; others are files with their own path
    /// as content. Parents are made as needed.
    explicit TempTree(std::initializer_list<std::string> paths = {})
        : TempTree(std::filesystem::temp_directory_path(), paths) {}
    /// The same in the folder `base` (another file system, say).
    TempTree(const std::filesystem::path& base, std::initializer_list<std::string> paths) {
        std::string tmpl = (base / "dostest.XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr) {
            ADD_FAILURE() << "cannot make a temporary folder in " << base;
            tmpl = base / "dostest.unmade";
        }
        root_ = tmpl;
        Add(paths);
    }
    ~TempTree() {
        std::error_code ec;
        std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(root_, ec);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    void Add(std::initializer_list<std::string> paths) const {
        for (const std::string& p : paths) Add(p);
    }
    void Add(const std::string& p) const {
        if (!p.empty() && p.back() == '/') {
            std::filesystem::create_directories(Host(p));
        } else {
            std::filesystem::create_directories(std::filesystem::path(Host(p)).parent_path());
            Write(p, p);
        }
    }
    std::string Host(const std::string& rel = "") const {
        return rel.empty() ? root_ : root_ + "/" + rel;
    }
    void Write(const std::string& rel, const std::string& bytes) const {
        std::ofstream(Host(rel), std::ios::binary) << bytes;
    }
    std::string Read(const std::string& rel) const {
        std::ifstream in(Host(rel), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool Exists(const std::string& rel) const {
        std::error_code ec;
        return std::filesystem::exists(std::filesystem::symlink_status(Host(rel), ec));
    }

private:
    std::string root_;
};

/// Maps C: to the tree's root (and D: to `d` beneath it when given) and makes
/// `cwd` (relative to the root) the start-up directory.
inline void MapTree(const TempTree& tree, const std::string& cwd = "", const std::string& d = "") {
    DriveMap map;
    map.host[2] = tree.Host();
    if (!d.empty()) map.host[3] = tree.Host(d);
    Init(map, tree.Host(cwd));
}

/// A fixed pseudo-random tree of `folders` folders beneath "c": wide and deep
/// folders, hidden names, links to files, folders and nothing, names differing
/// only in case.
inline void GenerateTree(const TempTree& tree, unsigned seed, int folders) {
    uint64_t s = seed;
    auto next = [&s](uint64_t n) {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return (s >> 33) % n;
    };
    std::vector<std::string> dirs{"c"};
    std::filesystem::create_directories(tree.Host("c"));
    const char* names[] = {"a", "B", "b", "Data", "DATA", ".hid", "x.txt", "Y.TXT", "z.md", "q"};
    for (int i = 0; i < folders; ++i) {
        // Mostly deeper, now and then wide.
        const std::string& parent = dirs[next(4) == 0 ? next(dirs.size()) : dirs.size() - 1];
        std::string dir = parent + "/" + names[next(10)] + std::to_string(i % 7);
        std::filesystem::create_directories(tree.Host(dir));
        dirs.push_back(dir);
        for (uint64_t f = next(6); f > 0; --f) {
            tree.Write(dir + "/" + names[next(10)] + std::to_string(next(5)) + ".txt", "x");
        }
        if (next(9) == 0) {
            std::filesystem::create_directory_symlink(tree.Host(dirs[next(dirs.size())]),
                                                      tree.Host(dir + "/dirlink.txt"));
        }
        if (next(9) == 0) {
            std::filesystem::create_symlink(tree.Host("c/nothing"), tree.Host(dir + "/gone.txt"));
        }
    }
}

/// Makes a chain of `depth` folders named kDeepName beneath `hostDir`, with a
/// file "f.txt" in every `every`-th of them (counted from 1): deeper than a host
/// path can name, so it is made one level at a time.
inline constexpr const char* kDeepName = "a-folder-name-thirty-bytes-lon";
inline void MakeDeepTree(const std::string& hostDir, int depth, int every) {
    int fd = open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 1; i <= depth && fd >= 0; ++i) {
        mkdirat(fd, kDeepName, 0755);
        const int sub = openat(fd, kDeepName, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = sub;
        if (fd >= 0 && i % every == 0)
            close(openat(fd, "f.txt", O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    }
    if (fd >= 0) close(fd);
}

/// Removes what MakeDeepTree made, moving each level up in turn so that no
/// path grows long.
inline void RemoveDeepTree(const std::string& hostDir, int depth) {
    const int top = open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::string below = std::string("up/") + kDeepName;
    for (int i = 0; i < depth; ++i) {
        unlinkat(top, (std::string(kDeepName) + "/f.txt").c_str(), 0);
        renameat(top, kDeepName, top, "up");
        renameat(top, below.c_str(), top, kDeepName);
        unlinkat(top, "up", AT_REMOVEDIR);
    }
    close(top);
}

/// Gives the calling process mounts of its own, unseen by any other process,
/// so that a forked child can mount a small disk. False without the right to
/// (CAP_SYS_ADMIN).
inline bool OwnMounts() {
    return unshare(CLONE_NEWNS) == 0 &&
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

/// Whether a forked child could have mounts of its own (asked in a child of
/// its own, so this process keeps the mounts it shares).
inline bool CanOwnMounts() {
    const pid_t probe = fork();
    if (probe == 0) _exit(OwnMounts() ? 0 : 1);
    int status = 0;
    if (probe < 0 || waitpid(probe, &status, 0) != probe) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// In a process that called OwnMounts: mounts an empty memory disk of `size`
/// ("256k") on the existing folder `hostDir`. False when it cannot.
inline bool MountSmallDisk(const std::string& hostDir, const std::string& size) {
    return mount("trovel-test", hostDir.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
}

/// Fills the disk that holds `hostDir` with one file there until no byte more
/// fits.
inline void FillDisk(const std::string& hostDir) {
    const int fd = open((hostDir + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const std::string block(4096, 'f');
    while (fd >= 0 && write(fd, block.data(), block.size()) > 0) {
    }
    while (fd >= 0 && write(fd, "f", 1) > 0) {
    }
    if (fd >= 0) close(fd);
}

/// The descriptors the process has open at this moment.
inline size_t OpenDescriptors() {
    auto fds = std::filesystem::directory_iterator("/proc/self/fd");
    return static_cast<size_t>(std::distance(begin(fds), end(fds)));
}

}  // namespace dos::testing
