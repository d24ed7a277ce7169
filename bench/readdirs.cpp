// The floor of every search: a reader of folders and nothing more. It opens
// every folder of a tree, reads all its entries and closes it: no name is
// matched, nothing is printed, and the folders are read in any order by as
// many threads as asked. What a search costs beyond this is the search's own.
//
//   bench_readdirs DIR [THREADS]        (default: 1 thread)
//
// It reads the folders every search of the benchmark reads: hidden (dot)
// names are left out with all beneath them, and links to folders are not
// followed. A folder is opened relative to its parent, which stays open while
// its subfolders wait. Status 0, or 1 when a folder could not be read (named
// on standard error) or the arguments are wrong.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dos/descriptor.h"

namespace {

constexpr size_t kBuffer = 64 * 1024;

// An open folder, closed when the last of its subfolders has been opened.
using Handle = dos::internal::Descriptor;

struct Folder {
    std::shared_ptr<Handle> parent;  // null for the top folder
    std::string name;                // the host path for the top folder
};

// Folders still to read, the latest found on top, as a depth-first walk takes
// them: the folders held open stay few.
class Work {
public:
    void Push(std::vector<Folder>& found) {
        if (found.empty()) return;
        std::lock_guard lock(mutex_);
        for (Folder& f : found) stack_.push_back(std::move(f));
        found.clear();
        ready_.notify_all();
    }
    /// The next folder; false once every folder has been read.
    bool Pop(Folder& folder) {
        std::unique_lock lock(mutex_);
        --busy_;
        if (stack_.empty() && busy_ == 0) ready_.notify_all();
        ready_.wait(lock, [this] { return !stack_.empty() || busy_ == 0; });
        if (stack_.empty()) return false;
        folder = std::move(stack_.back());
        stack_.pop_back();
        ++busy_;
        return true;
    }
    void Start(Folder top, unsigned threads) {
        stack_.push_back(std::move(top));
        busy_ = threads;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<Folder> stack_;
    unsigned busy_ = 0;  // threads reading a folder
};

bool g_failed = false;
std::mutex g_failMutex;

void Fail(const Folder& folder) {
    std::lock_guard lock(g_failMutex);
    std::fprintf(stderr, "bench_readdirs: cannot read %s: %s\n", folder.name.c_str(),
                 std::strerror(errno));
    g_failed = true;
}

// Reads one folder and hands on its subfolders.
void Read(const Folder& folder, std::vector<char>& buffer, std::vector<Folder>& found) {
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW;
    const int fd = folder.parent ? openat(folder.parent->get(), folder.name.c_str(), flags)
                                 : open(folder.name.c_str(), flags & ~O_NOFOLLOW);
    if (fd < 0) {
        // Folders that may not be read are left out, as every search does.
        if (errno != EACCES && errno != EPERM) Fail(folder);
        return;
    }
    auto handle = std::make_shared<Handle>(fd);
    for (;;) {
        const ssize_t got = getdents64(fd, buffer.data(), buffer.size());
        if (got < 0) {
            Fail(folder);
            return;
        }
        if (got == 0) return;
        for (size_t at = 0; at < static_cast<size_t>(got);) {
            const auto* e = reinterpret_cast<const dirent64*>(buffer.data() + at);
            at += e->d_reclen;
            if (e->d_name[0] == '.') continue;  // hidden, and "." and ".."
            bool isFolder = e->d_type == DT_DIR;
            if (e->d_type == DT_UNKNOWN) {
                struct stat st;
                isFolder =
                    fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
            }
            if (isFolder) found.push_back({handle, e->d_name});
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fputs("usage: bench_readdirs DIR [THREADS]\n", stderr);
        return 1;
    }
    const long threads = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 1;
    if (threads < 1 || threads > 256) {
        std::fputs("bench_readdirs: THREADS is a number from 1 to 256\n", stderr);
        return 1;
    }
    // Parents stay open while their subfolders wait: room for deep trees.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }

    Work work;
    work.Start({nullptr, argv[1]}, static_cast<unsigned>(threads));
    const auto run = [&work] {
        std::vector<char> buffer(kBuffer);
        std::vector<Folder> found;
        Folder folder;
        while (work.Pop(folder)) {
            Read(folder, buffer, found);
            folder = {};
            work.Push(found);
        }
    };
    std::vector<std::thread> others;
    for (long i = 1; i < threads; ++i) others.emplace_back(run);
    run();
    for (std::thread& t : others) t.join();
    return g_failed ? 1 : 0;
}
