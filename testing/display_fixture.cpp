/*
 * Gives tests an X display and a Wayland compositor of their own and runs programs against them.
 * The programs started here go through one fork helper that sets their descriptors and
 * environment; ChildProgram adds two pipes and empties them while it waits. PrivateDisplay passes
 * its name on as DISPLAY and looks at windows through Xlib. Destructors end what is still running,
 * so these objects have to outlive the programs that use them.
 */
#include "testing/display_fixture.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>

namespace {

// Runs argv[0] (found on PATH) in a child whose standard output and error go
// to `outFd`, or to /dev/null for -1.
pid_t Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            int outFd, int keepFd = -1, int errFd = -1) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(outFd >= 0 ? outFd : null, STDOUT_FILENO);
    dup2(errFd >= 0 ? errFd : outFd >= 0 ? outFd : null, STDERR_FILENO);
    // Has to follow the dup2 calls, which need the descriptors closed here. Copies left open would
    // keep the test's pipes and connections alive after the parent closed them.
    for (int fd = 3; fd < 1024; ++fd) {
        if (fd != keepFd) close(fd);
    }
    for (const auto& [name, value] : env) {
        // An empty value means remove the variable, which is how callers hide DISPLAY or
        // WAYLAND_DISPLAY from a child.
        if (value.empty()) {
            unsetenv(name.c_str());
        } else {
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // _exit skips the exit handlers and buffered output copied from the test process. Wait then
    // reports 127 for a program that could not be started.
    _exit(127);
}

}  // namespace

PrivateDisplay::PrivateDisplay() {
    std::string error;
    if (server_.Launch(error)) name_ = server_.Display();
}

PrivateDisplay::~PrivateDisplay() {
    if (manager_) XCloseDisplay(static_cast<Display*>(manager_));
}

bool PrivateDisplay::AnnounceWindowManager() {
    Display* d = XOpenDisplay(name_.c_str());
    if (!d) return false;
    // Kept open until the destructor: the server destroys the check window when the connection
    // that made it closes.
    manager_ = d;
    const Window root = DefaultRootWindow(d);
    const Window check = XCreateSimpleWindow(d, root, -10, -10, 1, 1, 0, 0, 0);
    const Atom supportingCheck = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    // The root names the check window, and the check window names itself. A client follows the
    // root's entry and accepts it when the window repeats the same id.
    for (Window w : {root, check}) {
        XChangeProperty(d, w, supportingCheck, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&check), 1);
    }
    const char name[] = "tiler";
    XChangeProperty(d, check, XInternAtom(d, "_NET_WM_NAME", False),
                    XInternAtom(d, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(name), sizeof name - 1);
    // What it supports: window states and the client list, no frame extents.
    const Atom supported[] = {XInternAtom(d, "_NET_WM_STATE", False),
                              XInternAtom(d, "_NET_ACTIVE_WINDOW", False),
                              XInternAtom(d, "_NET_CLIENT_LIST", False)};
    XChangeProperty(d, root, XInternAtom(d, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(supported), 3);
    // Waits until the server has handled the requests, so a program started after the return finds
    // the properties in place.
    XSync(d, False);
    return true;
}

bool PrivateDisplay::LoadResources(const std::string& resources) {
    const dos::testing::TempTree folder;
    folder.Write("resources", resources + "\n");
    ChildProgram xrdb({"xrdb", "-nocpp", "-load", folder.Host("resources")}, {{"DISPLAY", name_}});
    // xrdb reads the file while it runs, so the wait has to end before the folder goes out of
    // scope. A timeout counts as failure.
    return xrdb.Wait(10) == 0;
}

namespace {

// The top-level window titled `title` when it is mapped, or 0 (directly
// under the root: no window manager runs on a private display unless a test
// starts one, and then the title is looked for one level deeper too).
Window ShownWindow(Display* d, Window parent, const std::string& title, int depth) {
    Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    Window shown = 0;
    if (!XQueryTree(d, parent, &root, &up, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !shown; ++i) {
        char* name = nullptr;
        XWindowAttributes attrs;
        if (XFetchName(d, children[i], &name) && name) {
            if (title == name && XGetWindowAttributes(d, children[i], &attrs) &&
                attrs.map_state == IsViewable)
                shown = children[i];
            XFree(name);
        }
        // An unmapped window with the right title does not end the search. Depth 1 at the root
        // covers its children and grandchildren.
        if (!shown && depth > 0) shown = ShownWindow(d, children[i], title, depth - 1);
    }
    if (children) XFree(children);
    return shown;
}

// Whether the window shows a drawing: more than two colours (a window not yet
// drawn shows its background alone).
bool Drawn(Display* d, Window w) {
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(d, w, &attrs) || attrs.width <= 0 || attrs.height <= 0) return false;
    XImage* image = XGetImage(d, w, 0, 0, static_cast<unsigned>(attrs.width),
                              static_cast<unsigned>(attrs.height), AllPlanes, ZPixmap);
    if (!image) return false;
    std::set<unsigned long> colours;
    for (int y = 0; y < attrs.height && colours.size() <= 2; ++y)
        for (int x = 0; x < attrs.width && colours.size() <= 2; ++x)
            colours.insert(XGetPixel(image, x, y));
    XDestroyImage(image);
    return colours.size() > 2;
}

}  // namespace

bool PrivateDisplay::WaitForWindow(const std::string& title, int seconds, bool drawn) const {
    Display* d = XOpenDisplay(name_.c_str());
    if (!d) return false;
    bool shown = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // Looks about every 10 ms; with 0 seconds the loop is not entered and the result is false.
    while (!shown && std::chrono::steady_clock::now() < end) {
        const Window w = ShownWindow(d, DefaultRootWindow(d), title, 1);
        shown = w != 0 && (!drawn || Drawn(d, w));
        if (!shown) usleep(10000);
    }
    XCloseDisplay(d);
    return shown;
}

ChildProgram::ChildProgram(const std::vector<std::string>& argv,
                           const std::map<std::string, std::string>& env) {
    int out[2], err[2];
    if (pipe(out) != 0) return;
    if (pipe(err) != 0) {
        close(out[0]);
        close(out[1]);
        return;
    }
    pid_ = Spawn(argv, env, out[1], -1, err[1]);
    // A pipe reports its end once all write ends are closed, so the parent has to give up its own
    // copies.
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
}

ChildProgram::~ChildProgram() {
    Stop();
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
}

void ChildProgram::Drain(int timeoutMs) {
    char buf[4096];
    while (out_ >= 0 || err_ >= 0) {
        pollfd p[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        if (poll(p, 2, timeoutMs) <= 0) return;
        // The timeout applies to the first data; after that the loop takes what is ready and
        // returns when a poll finds nothing. A closed pipe stays in the array as -1, which poll
        // skips.
        timeoutMs = 0;
        for (pollfd& one : p) {
            if (one.fd < 0 || !(one.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = read(one.fd, buf, sizeof buf);
            int& fd = one.fd == out_ ? out_ : err_;
            if (n <= 0) {
                close(fd);
                fd = -1;
                continue;
            }
            // output_ gets both streams in the order they were read, which may differ from the
            // order of writing; errors_ gets standard error alone.
            output_.append(buf, static_cast<size_t>(n));
            if (&fd == &err_) errors_.append(buf, static_cast<size_t>(n));
        }
    }
}

int ChildProgram::Wait(int seconds) {
    if (pid_ <= 0) return -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            pid_ = -1;
            Drain(0);
            return -1;
        }
        // Draining between the checks matters: a child that fills a pipe nobody reads would block
        // and not exit.
        Drain(20);
    }
    // The system may reuse the id of a collected child, so it is dropped here; a later Wait gives
    // -1 and a later Stop sends no signal.
    pid_ = -1;
    Drain(100);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ChildProgram::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    Wait(10);
}

const std::string& ChildProgram::Output() {
    Drain(0);
    return output_;
}

const std::string& ChildProgram::Errors() {
    Drain(0);
    return errors_;
}

PrivateCompositor::PrivateCompositor(Input input) {
    if (screen_.Name().empty()) return;
    // weston runs as root too.
    const std::string backend =
        input == Input::kSeat ? "--backend=x11-backend.so" : "--backend=headless-backend.so";
    pid_ = Spawn({"weston", backend, "--use-pixman", "--socket=wayland-tv", "--no-config",
                  "--idle-time=0", "--width=1024", "--height=768"},
                 {{"XDG_RUNTIME_DIR", runtimeDir_.Host()},
                  {"DISPLAY", screen_.Name()},
                  {"WAYLAND_DISPLAY", ""}},
                 -1);
    const std::string socket = runtimeDir_.Host("wayland-tv");
    // Up to 1000 looks 10 ms apart, about ten seconds. The socket file is the sign that clients
    // can connect.
    for (int i = 0; i < 1000 && !running_; ++i) {
        running_ = std::filesystem::exists(socket);
        if (!running_) usleep(10000);
    }
}

PrivateCompositor::~PrivateCompositor() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Waits for weston to end, so that its runtime directory and screen, which are members,
        // are torn down after it.
        waitpid(pid_, nullptr, 0);
    }
}

std::map<std::string, std::string> PrivateCompositor::ClientEnvironment() const {
    // Spawn removes the variables whose value is empty, so a client has no X display to fall back
    // on.
    return {{"XDG_RUNTIME_DIR", runtimeDir_.Host()},
            {"WAYLAND_DISPLAY", "wayland-tv"},
            {"DISPLAY", ""},
            {"GDK_BACKEND", ""}};
}

// Linux links this entry to the running executable, so the result does not depend on the current
// directory or argv[0].
std::string TestProgramPath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }
