#include "finder/launcher.h"

#include <wx/utils.h>

namespace {

CLauncher g_desktopLauncher;
CLauncher* g_launcher = nullptr;

}  // namespace

CLauncher::~CLauncher() = default;

// The desktop's launcher gets a file URI: the toolkit's text would not carry
// the bytes of a name that is not UTF-8, the URI's ASCII does.
bool CLauncher::OpenFile(const std::string& hostPath) {
    return wxLaunchDefaultApplication(FileUri(hostPath));
}

bool CLauncher::OpenFolder(const std::string& hostPath) {
    return wxLaunchDefaultApplication(FileUri(hostPath));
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
