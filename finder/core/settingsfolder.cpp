/*
 * Picks a per-user settings folder from two candidate base paths and, as a separate step, creates
 * it on disk. The first step only handles text, and its empty result means that neither base was
 * usable.
 */
#include "finder/core/settingsfolder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {

bool IsAbsolute(const char* path) { return path && path[0] == '/'; }

}  // namespace

std::string DesktopSettingsFolder(const char* xdgConfigHome, const char* home) {
    std::string base;
    if (IsAbsolute(xdgConfigHome)) {
        base = xdgConfigHome;
    } else if (IsAbsolute(home)) {
        base = home;
        if (base.back() != '/') base += '/';
        base += ".config";
    } else {
        return std::string();
    }
    if (base.back() != '/') base += '/';
    return base + "trovel";
}

bool MakeSettingsFolder(const std::string& folder, std::string& error) {
    // Each level from the top, as mkdir -p makes them.
    for (size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
        // At the last level end is npos, so substr takes the whole path: "/a/b" gives "/a", then
        // "/a/b".
        const std::string level = folder.substr(0, end);
        if (!level.empty() && mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) {
            error = std::strerror(errno);
            return false;
        }
        if (end == std::string::npos) break;
    }
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0) {
        error = std::strerror(errno);
        return false;
    }
    // A plain file of that name also makes mkdir fail with EEXIST, so this check is what tells it
    // from a folder.
    if (!S_ISDIR(st.st_mode)) {
        error = std::strerror(ENOTDIR);
        return false;
    }
    return true;
}
