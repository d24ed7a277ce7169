#include "testing/wm_fixture.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/utils.h>

#include <vector>

#include "finder/xprops.h"

namespace {

// One connection of our own to the display the toolkit uses.
Display* XDisplay() {
    static Display* display = XOpenDisplay(nullptr);
    return display;
}

std::vector<unsigned long> CardinalList(Window w, const char* name, Atom type) {
    return xprops::Property(XDisplay(), w, name, type, 4096);
}

std::string WindowTitle(Window w) {
    Display* d = XDisplay();
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(d, "UTF8_STRING", False), &actualType, &format, &count,
                           &after, &data) == Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
    }
    if (data) XFree(data);
    return title;
}

bool WmRunning() { return XDisplay() && xprops::WindowManagerRuns(XDisplay()); }

}  // namespace

namespace {

// openbox, started by this process and ended with it.
class WindowManager {
public:
    ~WindowManager() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    std::string Start() {
        if (!XDisplay()) return "no display";
        if (WmRunning()) return "";
        if (access("/usr/bin/openbox", X_OK) != 0) return "openbox is not installed";
        pid_ = fork();
        if (pid_ == 0) {
            int null = open("/dev/null", O_RDWR);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            execl("/usr/bin/openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid_ < 0) return "cannot start openbox";
        for (int i = 0; i < 500 && !WmRunning(); ++i) wxMilliSleep(10);
        if (!WmRunning()) return "openbox did not come up";
        return AnswersRequests() ? "" : "openbox does not answer";
    }
    bool Pause(bool pause) { return pid_ > 0 && kill(pid_, pause ? SIGSTOP : SIGCONT) == 0; }

private:
    // openbox names itself on the root before it answers requests: a window
    // shown in that time may stay unmapped, as the toolkit holds a new window
    // back until the window manager has said how wide its frame will be.
    // openbox is ready once it answers a window's request for that size.
    static bool AnswersRequests() {
        Display* d = XDisplay();
        const Window root = DefaultRootWindow(d);
        const Window probe = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
        XEvent request{};
        request.xclient.type = ClientMessage;
        request.xclient.window = probe;
        request.xclient.message_type = XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False);
        request.xclient.format = 32;
        bool answered = false;
        // Asked again every tenth of a second, for up to ten seconds.
        for (int i = 0; i < 1000 && !answered; ++i) {
            if (i % 10 == 0) {
                XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask,
                           &request);
                XFlush(d);
            }
            wxMilliSleep(10);
            answered = CardinalList(probe, "_NET_FRAME_EXTENTS", XA_CARDINAL).size() == 4;
        }
        XDestroyWindow(d, probe);
        XSync(d, False);
        return answered;
    }

    int pid_ = -1;
};

WindowManager& TheWindowManager() {
    static WindowManager wm;
    return wm;
}

}  // namespace

std::string EnsureWindowManager() { return TheWindowManager().Start(); }

bool PauseWindowManager(bool pause) { return TheWindowManager().Pause(pause); }

XWindowInfo QueryXWindow(const std::string& title, long pid) {
    XWindowInfo info;
    Display* d = XDisplay();
    if (!d) return info;
    // A window may vanish while it is looked at: such errors are not ours.
    xprops::ErrorsIgnored quiet(d);
    const Window root = DefaultRootWindow(d);
    const unsigned long owner = static_cast<unsigned long>(pid > 0 ? pid : getpid());
    for (unsigned long w : CardinalList(root, "_NET_CLIENT_LIST", XA_WINDOW)) {
        std::vector<unsigned long> wpid = CardinalList(w, "_NET_WM_PID", XA_CARDINAL);
        if (wpid.empty() || wpid[0] != owner || WindowTitle(w) != title) continue;
        info = XWindowInfo{};
        info.found = true;
        Atom above = XInternAtom(d, "_NET_WM_STATE_ABOVE", False);
        for (unsigned long a : CardinalList(w, "_NET_WM_STATE", XA_ATOM)) {
            if (a == above) info.above = true;
        }
        XWindowAttributes attrs;
        int x = 0, y = 0;
        Window child;
        if (XGetWindowAttributes(d, w, &attrs) &&
            XTranslateCoordinates(d, w, root, 0, 0, &x, &y, &child)) {
            info.client = wxRect(x, y, attrs.width, attrs.height);
            std::vector<unsigned long> ext = CardinalList(w, "_NET_FRAME_EXTENTS", XA_CARDINAL);
            info.framed = ext.size() == 4;
            if (info.framed) {  // left, right, top, bottom
                info.outer =
                    wxRect(x - int(ext[0]), y - int(ext[2]), attrs.width + int(ext[0] + ext[1]),
                           attrs.height + int(ext[2] + ext[3]));
            } else {
                info.outer = info.client;
            }
        }
    }
    return info;
}

void WmGuiTest::SetUp() {
    GuiTest::SetUp();
    if (IsSkipped()) return;
    std::string why = EnsureWindowManager();
    if (!why.empty()) GTEST_SKIP() << "these window tests need openbox: " << why;
}

XWindowInfo WmGuiTest::WaitForX(const std::string& title,
                                const std::function<bool(const XWindowInfo&)>& done, long pid) {
    XWindowInfo info;
    // A loaded machine maps and manages windows late: wait up to ten seconds.
    for (int i = 0; i < 1000; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        info = QueryXWindow(title, pid);
        if (info.found && done(info)) return info;
        wxMilliSleep(10);
    }
    return info;
}
