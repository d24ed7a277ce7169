// The current drive and one current directory per drive, kept by the layer as
// DOS kept them; the host working directory follows the current drive's.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "dos/internal.h"

namespace dos {

namespace {

using internal::State;

bool IsDirectory(const std::string& host) {
    struct stat st;
    return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Mapped(int drive) { return drive >= 0 && drive < 26 && !State().map.host[drive].empty(); }

}  // namespace

int GetDrive() { return State().curDrive + 1; }

int ChangeDrive(int drive) {
    const int d = drive - 1;
    if (!Mapped(d)) return -1;
    internal::LayerState& st = State();
    internal::DosPath p;
    if (!internal::ParseDosPath(std::string(1, static_cast<char>('A' + d)) + ":", p)) return -1;
    if (chdir(internal::ResolveHost(d, p.parts).c_str()) != 0) {
        // The drive's current directory went away: DOS would be back at the root.
        if (chdir(st.map.host[d].c_str()) != 0) return -1;
        st.curDir[d].clear();
    }
    st.curDrive = d;
    return 0;
}

int SetDisk(int drive) {
    ChangeDrive(drive + 1);
    return 26;
}

int GetCurDir(int drive, std::string& dir) {
    const int d = drive == 0 ? State().curDrive : drive - 1;
    if (!Mapped(d)) return -1;
    dir = State().curDir[d];
    return 0;
}

int ChDir(std::string_view path) {
    internal::DosPath p;
    if (!internal::ParseDosPath(path, p)) return -1;
    std::vector<std::string> names;
    const std::string host = internal::ResolveHost(p.drive, p.parts, &names);
    if (!IsDirectory(host)) return -1;
    internal::LayerState& st = State();
    if (p.drive == st.curDrive) {
        if (chdir(host.c_str()) != 0) return -1;
    } else if (access(host.c_str(), X_OK) != 0) {
        return -1;
    }
    st.curDir[p.drive] = internal::JoinDos(names);
    return 0;
}

int MkDir(std::string_view path) {
    internal::DosPath p;
    if (!internal::ParseDosPath(path, p) || p.parts.empty()) return -1;
    // DOS makes no directory whose name holds a control character or a
    // character it keeps for wildcards, redirection and quoting.
    for (const char c : p.parts.back()) {
        if (static_cast<unsigned char>(c) < 0x20 || std::strchr("*?<>|\"", c) != nullptr) {
            return -1;
        }
    }
    // The last level is looked up too: on DOS "one" and "ONE" are one name.
    const std::string host = internal::ResolveHost(p.drive, p.parts);
    return mkdir(host.c_str(), 0777) == 0 ? 0 : -1;
}

int Unlink(std::string_view path) {
    internal::DosPath p;
    if (!internal::ParseDosPath(path, p) || p.parts.empty()) return -1;
    const std::string host = internal::ResolveHost(p.drive, p.parts);
    struct stat st;
    if (lstat(host.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
    return unlink(host.c_str()) == 0 ? 0 : -1;
}

}  // namespace dos
