// The drive map: DOSDRIVES, the default map from the mount table, Z: for a
// start-up directory on no drive, and the layer's process-wide state.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "dos/internal.h"

namespace dos {

namespace {

using internal::LayerState;

bool g_initialised = false;
LayerState g_state;

// Fields of a mount table line are separated by blanks; blanks, tabs, newlines
// and backslashes inside a field are written as octal escapes ("\040").
std::vector<std::string> MountFields(std::string_view line) {
    std::vector<std::string> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        std::string field;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            if (line[i] == '\\' && i + 3 < line.size() && line[i + 1] >= '0' &&
                line[i + 1] <= '3' && line[i + 2] >= '0' && line[i + 2] <= '7' &&
                line[i + 3] >= '0' && line[i + 3] <= '7') {
                field.push_back(static_cast<char>((line[i + 1] - '0') * 64 +
                                                  (line[i + 2] - '0') * 8 + (line[i + 3] - '0')));
                i += 4;
            } else {
                field.push_back(line[i++]);
            }
        }
        fields.push_back(std::move(field));
    }
    return fields;
}

template <typename Fn>
void ForEachMount(std::string_view mounts, Fn fn) {
    size_t pos = 0;
    while (pos < mounts.size()) {
        size_t end = mounts.find('\n', pos);
        if (end == std::string_view::npos) end = mounts.size();
        const std::vector<std::string> f = MountFields(mounts.substr(pos, end - pos));
        if (f.size() >= 3) fn(f[0], f[1], f[2]);
        pos = end + 1;
    }
}

bool StartsWithDir(std::string_view path, std::string_view dir) {
    if (dir == "/") return !path.empty() && path[0] == '/';
    return path.substr(0, dir.size()) == dir &&
           (path.size() == dir.size() || path[dir.size()] == '/');
}

std::string ReadWholeFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string HostCwd() {
    std::string buf(4096, '\0');
    while (getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE || buf.size() > (1u << 20)) return "/";
        buf.resize(buf.size() * 2);
    }
    return buf.c_str();
}

// The drive whose host directory is the longest prefix of `host` (a normalised
// absolute path), with the rest of the path as a DOS directory; -1 when none.
int DriveOf(const LayerState& st, std::string_view host, std::string* rest) {
    int best = -1;
    size_t bestLen = 0;
    std::string_view bestRoot;
    for (int d = 0; d < 26; ++d) {
        for (const std::string* root : {&st.map.host[d], &st.realRoot[d]}) {
            if (root->empty() || !StartsWithDir(host, *root)) continue;
            if (best < 0 || root->size() > bestLen) {
                best = d;
                bestLen = root->size();
                bestRoot = *root;
            }
        }
    }
    if (best >= 0 && rest != nullptr) {
        std::string_view r = host.substr(bestRoot == "/" ? 1 : bestRoot.size());
        if (!r.empty() && r[0] == '/') r.remove_prefix(1);
        rest->assign(r);
        std::replace(rest->begin(), rest->end(), '/', '\\');
    }
    return best;
}

}  // namespace

namespace internal {

LayerState& State() {
    if (!g_initialised) InitFromEnvironment();
    return g_state;
}

void AddSystemDirectory(const std::string& hostDir) {
    const std::string dir = NormalizeHost(hostDir);
    if (dir == "/") return;
    g_state.systemDirs.insert(dir);
    const size_t slash = dir.rfind('/');
    g_state.systemDirParents.insert(slash == 0 ? "/" : dir.substr(0, slash));
}

std::vector<std::string> PseudoMountPoints(std::string_view mounts) {
    // Kernel and desktop pseudo file systems: their trees are not files of a
    // disk, and some never end or block when read.
    static const std::unordered_set<std::string_view> kPseudo = {
        "proc",      "sysfs",           "devtmpfs",    "devpts",     "cgroup",
        "cgroup2",   "securityfs",      "debugfs",     "tracefs",    "bpf",
        "pstore",    "efivarfs",        "configfs",    "fusectl",    "mqueue",
        "hugetlbfs", "binfmt_misc",     "autofs",      "rpc_pipefs", "nsfs",
        "selinuxfs", "fuse.gvfsd-fuse", "fuse.portal", "nfsd"};
    std::vector<std::string> out;
    ForEachMount(mounts, [&](const std::string&, const std::string& dir, const std::string& type) {
        if (kPseudo.count(type) != 0 && !dir.empty() && dir[0] == '/') out.push_back(dir);
    });
    return out;
}

std::vector<std::pair<std::string, bool>> FullReadMounts(std::string_view mounts) {
    // Local disk file systems whose directory reads stop only at a full buffer
    // or at the end. Network and user-space file systems may hand out a
    // directory a page at a time.
    static const std::unordered_set<std::string_view> kFull = {"ext2",  "ext3",  "ext4", "xfs",
                                                               "btrfs", "tmpfs", "f2fs"};
    std::vector<std::pair<std::string, bool>> out;
    ForEachMount(mounts, [&](const std::string&, const std::string& dir, const std::string& type) {
        if (dir.empty() || dir[0] != '/') return;
        const std::string norm = NormalizeHost(dir);
        // A later mount on the same point hides the earlier one.
        std::erase_if(out, [&norm](const auto& m) { return m.first == norm; });
        out.emplace_back(norm, kFull.count(type) != 0);
    });
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    return out;
}

bool ShortReadIsEnd(std::string_view hostDir) {
    for (const auto& [dir, full] : g_state.mounts) {
        if (StartsWithDir(hostDir, dir)) return full;
    }
    return false;
}

}  // namespace internal

bool ParseDriveMap(std::string_view spec, DriveMap& out, std::string& error) {
    out = DriveMap{};
    bool any = false;
    size_t pos = 0;
    while (pos <= spec.size()) {
        size_t end = spec.find(';', pos);
        if (end == std::string_view::npos) end = spec.size();
        const std::string_view entry = spec.substr(pos, end - pos);
        pos = end + 1;
        if (entry.empty()) continue;  // "A=/x;" and ";;" are allowed
        const char letter = entry[0];
        const bool isLetter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
        if (entry.size() < 2 || !isLetter || entry[1] != '=') {
            error = "entry \"" + std::string(entry) + "\" is not LETTER=/PATH";
            return false;
        }
        const int d = (letter & ~0x20) - 'A';
        const std::string_view path = entry.substr(2);
        if (path.empty() || path[0] != '/') {
            error = "drive " + std::string(1, static_cast<char>('A' + d)) + ": path \"" +
                    std::string(path) + "\" is not absolute";
            return false;
        }
        if (!out.host[d].empty()) {
            error = "drive " + std::string(1, static_cast<char>('A' + d)) + ": is given twice";
            return false;
        }
        out.host[d] = internal::NormalizeHost(path);
        any = true;
    }
    if (!any) {
        error = "no drive is given";
        return false;
    }
    return true;
}

DriveMap DefaultDriveMap(std::string_view mounts) {
    DriveMap map;
    map.host[2] = "/";
    std::vector<std::string> media;
    ForEachMount(mounts,
                 [&](const std::string& source, const std::string& dir, const std::string&) {
                     if (source.rfind("/dev/", 0) != 0) return;
                     if (StartsWithDir(dir, "/media") || StartsWithDir(dir, "/run/media") ||
                         StartsWithDir(dir, "/mnt")) {
                         media.push_back(internal::NormalizeHost(dir));
                     }
                 });
    std::sort(media.begin(), media.end());
    media.erase(std::unique(media.begin(), media.end()), media.end());
    int next = 3;
    for (const std::string& dir : media) {
        if (next >= 26) break;
        map.host[next++] = dir;
    }
    return map;
}

void Init(const DriveMap& map, const std::string& hostCwd) {
    g_initialised = true;
    LayerState& st = g_state;
    st = LayerState{};
    st.map = map;
    for (std::string& h : st.map.host) {
        if (!h.empty()) h = internal::NormalizeHost(h);
    }
    const std::string cwd = internal::NormalizeHost(hostCwd);
    // The real host path of each drive that differs from its mapped one.
    auto computeRoots = [](LayerState& state) {
        for (int d = 0; d < 26; ++d) {
            state.realRoot[d].clear();
            if (state.map.host[d].empty()) continue;
            if (char* real = realpath(state.map.host[d].c_str(), nullptr)) {
                if (state.map.host[d] != real) state.realRoot[d] = real;
                free(real);
            }
        }
    };
    computeRoots(st);
    std::string rest;
    int drive = DriveOf(st, cwd, &rest);
    if (drive < 0) {
        // Every host path keeps a DOS name, as the usual compatibility layers
        // give the whole host tree a Z: drive.
        st.map.host[25] = "/";
        computeRoots(st);
        drive = DriveOf(st, cwd, &rest);
    }
    st.curDrive = drive;
    st.curDir[drive] = rest;

    const std::string mounts = ReadWholeFile("/proc/self/mounts");
    for (const std::string& dir : internal::PseudoMountPoints(mounts)) {
        internal::AddSystemDirectory(dir);
    }
    st.mounts = internal::FullReadMounts(mounts);
    for (int d = 0; d < 26; ++d) {
        if (!st.map.host[d].empty()) internal::AddSystemDirectory(st.map.host[d]);
        if (!st.realRoot[d].empty()) internal::AddSystemDirectory(st.realRoot[d]);
    }
}

std::string InitFromEnvironment() {
    const std::string mounts = ReadWholeFile("/proc/self/mounts");
    DriveMap map = DefaultDriveMap(mounts);
    std::string report;
    // An empty DOSDRIVES counts as not set.
    const char* value = std::getenv("DOSDRIVES");
    if (value != nullptr && *value != '\0') {
        DriveMap given;
        std::string error;
        if (ParseDriveMap(value, given, error)) {
            map = given;
        } else {
            report = "DOSDRIVES is malformed: " + error + "; using the default drive map";
            // Standard error is the last place to report to; a message that
            // cannot be written there changes nothing of what follows.
            std::fprintf(stderr, "%s\n", report.c_str());
        }
    }
    Init(map, HostCwd());
    return report;
}

}  // namespace dos
