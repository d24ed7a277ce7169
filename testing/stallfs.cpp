// stallfs: a small read-only file system in memory, for tests of drives that
// stall or fail. One folder's listing can hang as a stalled network share's
// does, another fail with EIO, and every listing can be slowed down; one
// large file can be read slowly, every read waiting as a listing does.
//
//   stallfs MOUNTPOINT [--delay MS] [--hang FOLDER] [--eio FOLDER] [--slow FILE] PATH...
//
// Each PATH (relative, '/' between names) is a file, or a folder when it ends
// in '/'; the folders above it are made too. A hung listing answers only when
// its request is interrupted (the reading process is killed), with EINTR, so
// that nothing is left in the kernel once the reader has gone. Runs in the
// foreground until it is killed or the file system is unmounted.
#define FUSE_USE_VERSION 31

#include <errno.h>
#include <fuse.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Tree {
    std::map<std::string, std::set<std::string>> folders;  // "/" and "/a/b"
    std::set<std::string> files;
    std::string hang, eio;
    int delayMs = 0;
    std::string slow;  // a file of kSlowSize bytes 'b', each read delayed
};

constexpr off_t kSlowSize = off_t{64} << 20;

Tree g_tree;

void AddFolder(const std::string& path) {
    if (g_tree.folders.count(path) != 0) return;
    g_tree.folders[path];
    if (path == "/") return;
    const size_t slash = path.rfind('/');
    const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    AddFolder(parent);
    g_tree.folders[parent].insert(path.substr(slash + 1));
}

void AddFile(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    AddFolder(parent);
    g_tree.folders[parent].insert(path.substr(slash + 1));
    g_tree.files.insert(path);
}

// Waits `ms`, or until the request is interrupted: false then.
bool Pause(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (ms < 0 || std::chrono::steady_clock::now() < end) {
        if (fuse_interrupted()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void* Init(fuse_conn_info*, fuse_config* cfg) {
    // A request that the reader gives up (a killed process) is interrupted:
    // the hung listing's thread gets a signal and answers.
    cfg->intr = 1;
    cfg->intr_signal = SIGUSR1;
    return nullptr;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info*) {
    *st = {};
    if (g_tree.folders.count(path) != 0) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    }
    if (g_tree.files.count(path) != 0) {
        st->st_mode = S_IFREG | 0644;
        st->st_nlink = 1;
        if (path == g_tree.slow) st->st_size = kSlowSize;
        return 0;
    }
    return -ENOENT;
}

int ReadDir(const char* path, void* buf, fuse_fill_dir_t fill, off_t offset, fuse_file_info*,
            fuse_readdir_flags) {
    const auto it = g_tree.folders.find(path);
    if (it == g_tree.folders.end()) return -ENOENT;
    if (offset != 0) return 0;  // everything went in the first call
    if (path == g_tree.hang) {
        Pause(-1);
        return -EINTR;
    }
    if (path == g_tree.eio) return -EIO;
    if (g_tree.delayMs > 0 && !Pause(g_tree.delayMs)) return -EINTR;
    fill(buf, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buf, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    for (const std::string& name : it->second) {
        const std::string full = (std::string(path) == "/" ? "" : std::string(path)) + "/" + name;
        struct stat st {};
        st.st_mode = g_tree.folders.count(full) != 0 ? S_IFDIR | 0755 : S_IFREG | 0644;
        fill(buf, name.c_str(), &st, 0, static_cast<fuse_fill_dir_flags>(0));
    }
    return 0;
}

int Open(const char* path, fuse_file_info* fi) {
    if (g_tree.files.count(path) == 0) return -ENOENT;
    if ((fi->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
    return 0;
}

int Read(const char* path, char* buf, size_t size, off_t offset, fuse_file_info*) {
    if (path != g_tree.slow || offset >= kSlowSize) return 0;
    if (g_tree.delayMs > 0 && !Pause(g_tree.delayMs)) return -EINTR;
    const size_t n = std::min(size, static_cast<size_t>(kSlowSize - offset));
    std::memset(buf, 'b', n);
    return static_cast<int>(n);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: stallfs MOUNTPOINT [--delay MS] [--hang FOLDER] [--eio FOLDER] "
                     "[--slow FILE] PATH...\n");
        return 2;
    }
    AddFolder("/");
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--delay" || arg == "--hang" || arg == "--eio" || arg == "--slow") &&
            i + 1 < argc) {
            const std::string value = argv[++i];
            if (arg == "--delay") g_tree.delayMs = std::stoi(value);
            if (arg == "--hang") g_tree.hang = "/" + value;
            if (arg == "--eio") g_tree.eio = "/" + value;
            if (arg == "--slow") {
                g_tree.slow = "/" + value;
                AddFile(g_tree.slow);
            }
        } else if (!arg.empty() && arg.back() == '/') {
            AddFolder("/" + arg.substr(0, arg.size() - 1));
        } else {
            AddFile("/" + arg);
        }
    }
    fuse_operations ops{};
    ops.init = Init;
    ops.getattr = GetAttr;
    ops.readdir = ReadDir;
    ops.open = Open;
    ops.read = Read;
    std::vector<char*> args = {argv[0], const_cast<char*>("-f"), const_cast<char*>("-o"),
                               const_cast<char*>("fsname=stallfs,subtype=stallfs,ro"), argv[1]};
    return fuse_main(static_cast<int>(args.size()), args.data(), &ops, nullptr);
}
