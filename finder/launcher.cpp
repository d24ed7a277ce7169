#include "finder/launcher.h"

#include "finder/gtkcalls.h"

namespace {

CLauncher g_desktopLauncher;
CLauncher* g_launcher = nullptr;

// The file URI goes to the desktop's launcher; a program that cannot be found
// or started is an error with the launcher's reason.
bool LaunchDefault(const std::string& hostPath, std::string& error,
                   const CLauncher::EndedAtOnce& endedAtOnce) {
    return gtkcalls::LaunchDefaultForUri(FileUri(hostPath), error, endedAtOnce);
}

}  // namespace

CLauncher::~CLauncher() = default;

bool CLauncher::OpenFile(const std::string& hostPath, std::string& error,
                         const EndedAtOnce& endedAtOnce) {
    return LaunchDefault(hostPath, error, endedAtOnce);
}

// A folder's default application is the desktop's file manager.
bool CLauncher::OpenFolder(const std::string& hostPath, std::string& error,
                           const EndedAtOnce& endedAtOnce) {
    return LaunchDefault(hostPath, error, endedAtOnce);
}

CLauncher& Launcher() { return g_launcher ? *g_launcher : g_desktopLauncher; }

void SetLauncher(CLauncher* launcher) { g_launcher = launcher; }

std::string FileUri(const std::string& hostPath) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char ch : hostPath) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            uri.push_back(ch);
        } else {
            uri.push_back('%');
            uri.push_back(kHex[c >> 4]);
            uri.push_back(kHex[c & 15]);
        }
    }
    return uri;
}
