#include "finder/launcher.h"

#include <dlfcn.h>

#include <cstdint>

namespace {

CLauncher g_desktopLauncher;
CLauncher* g_launcher = nullptr;

// The desktop's launcher library (GIO) and the toolkit's launch context come
// with the toolkit; they are reached by name, so nothing of them is needed to
// build. An error of the library: its domain, code and message.
struct LaunchError {
    uint32_t domain;
    int code;
    char* message;
};
using LaunchDefaultFn = int (*)(const char* uri, void* context, LaunchError** error);
using FreeErrorFn = void (*)(LaunchError*);
using DefaultDisplayFn = void* (*)();
using LaunchContextFn = void* (*)(void* display);
using UnrefFn = void (*)(void*);

template <class Fn>
Fn Symbol(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
}

// The file URI goes to the library, which finds the program for the file's
// type and starts it; the toolkit's launch context tells the desktop which
// display and which start-up the program belongs to. A program that cannot be
// found or started is an error with the library's reason; what the program
// does once started is its own affair.
bool LaunchDefault(const std::string& hostPath, std::string& error) {
    static const auto launch = Symbol<LaunchDefaultFn>("g_app_info_launch_default_for_uri");
    static const auto freeError = Symbol<FreeErrorFn>("g_error_free");
    static const auto defaultDisplay = Symbol<DefaultDisplayFn>("gdk_display_get_default");
    static const auto launchContext = Symbol<LaunchContextFn>("gdk_display_get_app_launch_context");
    static const auto unref = Symbol<UnrefFn>("g_object_unref");
    if (!launch || !freeError) {
        error = "The desktop's launcher library is not available.";
        return false;
    }
    void* display = defaultDisplay ? defaultDisplay() : nullptr;
    void* context = display && launchContext && unref ? launchContext(display) : nullptr;
    LaunchError* failure = nullptr;
    const bool started = launch(FileUri(hostPath).c_str(), context, &failure) != 0;
    if (context) unref(context);
    if (started) return true;
    error = failure && failure->message ? failure->message : "The launch failed.";
    if (failure) freeError(failure);
    return false;
}

}  // namespace

CLauncher::~CLauncher() = default;

bool CLauncher::OpenFile(const std::string& hostPath, std::string& error) {
    return LaunchDefault(hostPath, error);
}

// A folder's default application is the desktop's file manager.
bool CLauncher::OpenFolder(const std::string& hostPath, std::string& error) {
    return LaunchDefault(hostPath, error);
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
