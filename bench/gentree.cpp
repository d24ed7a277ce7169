// Generates the benchmark tree: a deterministic directory tree of about
// 300,000 files in 20,000 directories with a realistic spread (a few wide
// directories, most small; depth mostly 4 to 12), some hidden names (dot
// names, including whole hidden trees) and symbolic links to files, to
// directories and to nothing.
//
//   bench_gentree DIR [FILES [DIRS]]
//
// The same arguments always give the same tree.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class Random {
public:
    explicit Random(uint64_t seed) : s_(seed) {}
    uint64_t Next() {
        // splitmix64
        uint64_t z = (s_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    size_t Below(size_t n) { return static_cast<size_t>(Next() % n); }
    double Unit() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }
    double Gauss() {
        double u = Unit() + 1e-12, v = Unit();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
    }

private:
    uint64_t s_;
};

const char* const kSyllables[] = {"ka", "lo",   "mer",  "ti",  "san",  "do",  "ver", "pix",  "ul",
                                  "re", "port", "data", "log", "img",  "src", "lib", "test", "main",
                                  "x",  "conf", "util", "net", "core", "doc", "io"};
const char* const kDirWords[] = {
    "src", "lib",   "include", "docs", "test", "bin",    "assets", "build", "Photos",  "Music",
    "tmp", "cache", "vendor",  "pkg",  "old",  "Backup", "DATA",   "share", "modules", "out"};
struct Ext {
    const char* text;
    int weight;
};
// Roughly what a home directory or source tree holds; ".txt" in any case is
// what the benchmark searches for.
const Ext kExts[] = {{".txt", 6}, {".TXT", 1},    {".Txt", 1},     {".c", 8},    {".h", 8},
                     {".cpp", 6}, {".py", 6},     {".md", 4},      {".json", 5}, {".png", 6},
                     {".jpg", 8}, {".o", 5},      {".html", 3},    {".js", 6},   {".log", 3},
                     {"", 4},     {".tar.gz", 1}, {".txt.bak", 1}, {".cfg", 2},  {".mp3", 3}};

std::string Word(Random& r) {
    std::string w;
    size_t n = 1 + r.Below(3);
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && r.Below(4) == 0) w += (r.Below(2) ? '_' : '-');
        w += kSyllables[r.Below(sizeof kSyllables / sizeof *kSyllables)];
    }
    return w;
}

const char* PickExt(Random& r) {
    int total = 0;
    for (const Ext& e : kExts) total += e.weight;
    int x = static_cast<int>(r.Below(static_cast<size_t>(total)));
    for (const Ext& e : kExts) {
        if (x < e.weight) return e.text;
        x -= e.weight;
    }
    return "";
}

// Makes an empty file; false when a directory of that name is there already
// (a name without extension can meet one), which is left as it is.
bool Touch(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == EISDIR) return false;
        std::perror(path.c_str());
        std::exit(1);
    }
    close(fd);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_gentree DIR [FILES [DIRS]]\n");
        return 2;
    }
    const std::string root = argv[1];
    const size_t nFiles = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 300000;
    const size_t nDirs = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 20000;
    Random r(20240601);

    if (mkdir(root.c_str(), 0755) != 0) {
        std::perror(root.c_str());
        return 1;
    }

    // Directories by preferential attachment: a directory that already has
    // children is likelier to get more, which gives the heavy-tailed fan-out
    // of real disks. `ticket` holds each directory once plus once per child.
    struct Dir {
        std::string path;
        int depth;
        int children;
    };
    std::vector<Dir> dirs{{root, 0, 0}};
    std::vector<size_t> ticket{0};
    size_t hiddenDirs = 0;
    while (dirs.size() < nDirs) {
        size_t parent = ticket[r.Below(ticket.size())];
        if (dirs[parent].depth >= 14) continue;
        std::string name;
        if (r.Below(100) == 0) {
            name = "." + Word(r);  // a hidden tree (.git, .cache, ...)
            ++hiddenDirs;
        } else if (r.Below(3) == 0) {
            name = kDirWords[r.Below(sizeof kDirWords / sizeof *kDirWords)];
        } else {
            name = Word(r);
        }
        name += std::to_string(dirs[parent].children++);
        Dir d{dirs[parent].path + "/" + name, dirs[parent].depth + 1, 0};
        if (mkdir(d.path.c_str(), 0755) != 0) {
            std::perror(d.path.c_str());
            return 1;
        }
        ticket.push_back(parent);
        ticket.push_back(dirs.size());
        dirs.push_back(std::move(d));
    }

    // Files: a log-normal share per directory, so most hold a handful and a
    // few hold hundreds or thousands.
    std::vector<double> weight(dirs.size());
    double sum = 0;
    for (double& w : weight) sum += (w = std::exp(1.3 * r.Gauss()));
    size_t made = 0, hiddenFiles = 0;
    std::vector<std::string> files;
    for (size_t i = 0; i < dirs.size() && made < nFiles; ++i) {
        size_t n = static_cast<size_t>(std::lround(weight[i] / sum * static_cast<double>(nFiles)));
        if (i + 1 == dirs.size()) n = nFiles - made;
        n = std::min(n, nFiles - made);
        for (size_t k = 0; k < n; ++k) {
            std::string name = Word(r) + std::to_string(k) + PickExt(r);
            if (r.Below(40) == 0) {
                name = "." + name;
                ++hiddenFiles;
            }
            std::string path = dirs[i].path + "/" + name;
            if (!Touch(path)) continue;
            if (r.Below(500) == 0) files.push_back(path);
            ++made;
        }
    }

    // Links: to files (listed as files), to directories (never entered) and
    // dangling ones.
    size_t links = 0;
    for (size_t i = 0; i < 400 && !files.empty(); ++i) {
        const Dir& d = dirs[r.Below(dirs.size())];
        std::string link = d.path + "/link" + std::to_string(i);
        std::string target;
        switch (i % 4) {
            case 0:
            case 1:
                target = files[r.Below(files.size())];
                link += ".txt";
                break;
            case 2:
                target = dirs[r.Below(dirs.size())].path;
                break;
            default:
                target = d.path + "/missing" + std::to_string(i) + ".txt";
                link += ".TXT";
                break;
        }
        if (symlink(target.c_str(), link.c_str()) == 0) ++links;
    }

    std::printf("%zu directories (%zu hidden), %zu files (%zu hidden), %zu links in %s\n",
                dirs.size(), hiddenDirs, made, hiddenFiles, links, root.c_str());
    return 0;
}
