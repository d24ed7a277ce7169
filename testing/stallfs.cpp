// stallfs: a small read-only file system in memory, for tests of drives that
// stall or fail. One folder's listing can hang as a stalled network share's
// does, another fail with EIO, and every listing can be slowed down; one
// large file can be read slowly, every read waiting as a listing does.
//
//   stallfs MOUNTPOINT [--delay MS] [--hang FOLDER] [--eio FOLDER] [--slow FILE]
//           [--writable [--no-replace]] PATH...
//
// Each PATH (relative, '/' between names) is a file, or a folder when it ends
// in '/'; the folders above it are made too. A hung listing answers only when
// its request is interrupted (the reading process is killed), with EINTR, so
// that nothing is left in the kernel once the reader has gone. Runs in the
// foreground until it is killed or the file system is unmounted.
//
// With --writable, files keep what is written to them and can be made,
// removed and renamed; --no-replace then refuses a rename onto an existing
// name with EEXIST, as some FAT drivers in user space do.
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
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Tree {
    std::map<std::string, std::set<std::string>> folders;  // "/" and "/a/b"
    std::set<std::string> files;
    std::map<std::string, std::string> contents;  // of the files written to
    std::string hang, eio;
    int delayMs = 0;
    std::string slow;  // a file of kSlowSize bytes 'b', each read delayed
    bool writable = false;
    bool noReplace = false;
};

constexpr off_t kSlowSize = off_t{64} << 20;

Tree g_tree;
// Requests are served on several threads; the tree is changed under this.
std::mutex g_treeMutex;

std::string ParentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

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
    const std::lock_guard lock(g_treeMutex);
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
        const auto data = g_tree.contents.find(path);
        if (data != g_tree.contents.end()) st->st_size = static_cast<off_t>(data->second.size());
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
    const std::lock_guard lock(g_treeMutex);
    for (const std::string& name : it->second) {
        const std::string full = (std::string(path) == "/" ? "" : std::string(path)) + "/" + name;
        struct stat st {};
        st.st_mode = g_tree.folders.count(full) != 0 ? S_IFDIR | 0755 : S_IFREG | 0644;
        fill(buf, name.c_str(), &st, 0, static_cast<fuse_fill_dir_flags>(0));
    }
    return 0;
}

int Open(const char* path, fuse_file_info* fi) {
    const std::lock_guard lock(g_treeMutex);
    if (g_tree.files.count(path) == 0) return -ENOENT;
    if ((fi->flags & O_ACCMODE) != O_RDONLY && !g_tree.writable) return -EROFS;
    if ((fi->flags & O_TRUNC) != 0) g_tree.contents[path].clear();
    return 0;
}

int Read(const char* path, char* buf, size_t size, off_t offset, fuse_file_info*) {
    if (path == g_tree.slow) {
        if (offset >= kSlowSize) return 0;
        if (g_tree.delayMs > 0 && !Pause(g_tree.delayMs)) return -EINTR;
        const size_t n = std::min(size, static_cast<size_t>(kSlowSize - offset));
        std::memset(buf, 'b', n);
        return static_cast<int>(n);
    }
    const std::lock_guard lock(g_treeMutex);
    const std::string& data = g_tree.contents[path];
    if (static_cast<size_t>(offset) >= data.size()) return 0;
    const size_t n = std::min(size, data.size() - static_cast<size_t>(offset));
    std::copy_n(data.data() + offset, n, buf);
    return static_cast<int>(n);
}

int Write(const char* path, const char* buf, size_t size, off_t offset, fuse_file_info*) {
    const std::lock_guard lock(g_treeMutex);
    if (g_tree.files.count(path) == 0) return -ENOENT;
    std::string& data = g_tree.contents[path];
    if (data.size() < static_cast<size_t>(offset) + size) data.resize(offset + size);
    std::copy_n(buf, size, data.data() + offset);
    return static_cast<int>(size);
}

int Create(const char* path, mode_t, fuse_file_info*) {
    const std::lock_guard lock(g_treeMutex);
    if (g_tree.folders.count(ParentOf(path)) == 0) return -ENOENT;
    if (g_tree.folders.count(path) != 0) return -EISDIR;
    g_tree.files.insert(path);
    g_tree.folders[ParentOf(path)].insert(NameOf(path));
    g_tree.contents[path].clear();
    return 0;
}

int Truncate(const char* path, off_t size, fuse_file_info*) {
    const std::lock_guard lock(g_treeMutex);
    if (g_tree.files.count(path) == 0) return -ENOENT;
    g_tree.contents[path].resize(static_cast<size_t>(size));
    return 0;
}

int Unlink(const char* path) {
    const std::lock_guard lock(g_treeMutex);
    if (g_tree.files.erase(path) == 0) return -ENOENT;
    g_tree.contents.erase(path);
    g_tree.folders[ParentOf(path)].erase(NameOf(path));
    return 0;
}

int Rename(const char* from, const char* to, unsigned int) {
    const std::lock_guard lock(g_treeMutex);
    if (g_tree.files.count(from) == 0) return -ENOENT;  // files only
    if (g_tree.folders.count(ParentOf(to)) == 0) return -ENOENT;
    if (g_tree.folders.count(to) != 0) return -EISDIR;
    if (g_tree.files.count(to) != 0 && g_tree.noReplace) return -EEXIST;
    std::string data = std::move(g_tree.contents[from]);
    g_tree.contents.erase(from);
    g_tree.files.erase(from);
    g_tree.folders[ParentOf(from)].erase(NameOf(from));
    g_tree.files.insert(to);
    g_tree.folders[ParentOf(to)].insert(NameOf(to));
    g_tree.contents[to] = std::move(data);
    return 0;
}

int Fsync(const char*, int, fuse_file_info*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: stallfs MOUNTPOINT [--delay MS] [--hang FOLDER] [--eio FOLDER] "
                     "[--slow FILE] [--writable [--no-replace]] PATH...\n");
        return 2;
    }
    AddFolder("/");
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--writable" || arg == "--no-replace") {
            g_tree.writable = true;
            g_tree.noReplace = g_tree.noReplace || arg == "--no-replace";
        } else if ((arg == "--delay" || arg == "--hang" || arg == "--eio" || arg == "--slow") &&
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
    if (g_tree.writable) {
        ops.write = Write;
        ops.create = Create;
        ops.truncate = Truncate;
        ops.unlink = Unlink;
        ops.rename = Rename;
        ops.fsync = Fsync;
    }
    const char* options =
        g_tree.writable ? "fsname=stallfs,subtype=stallfs" : "fsname=stallfs,subtype=stallfs,ro";
    std::vector<char*> args = {argv[0], const_cast<char*>("-f"), const_cast<char*>("-o"),
                               const_cast<char*>(options), argv[1]};
    return fuse_main(static_cast<int>(args.size()), args.data(), &ops, nullptr);
}
