/*
 * Starts a virtual X server and other programs as child processes, and watches them from a test.
 * Both classes go through Spawn and talk to the child over a pipe: the server reports its display
 * number there, a program its standard output and error. The display's name is then what later
 * connections and child environments use to reach that server. Each destructor ends its child and
 * reaps it, so no process outlives its object.
 */
#include "finder/display_test.h"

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
#include <fstream>

namespace {

// Runs argv[0] (found on PATH) in a child whose standard output and error go
// to `outFd`, or to /dev/null for -1.
pid_t Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            int outFd, int keepFd = -1) {
    // The parent leaves here with the child's id, or with -1 when fork fails, which the callers
    // treat as having no child.
    const pid_t pid = fork();
    if (pid != 0) return pid;
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(outFd >= 0 ? outFd : null, STDOUT_FILENO);
    dup2(outFd >= 0 ? outFd : null, STDERR_FILENO);
    // Inherited descriptors are closed so that the child holds no stray pipe ends, which would
    // keep a reader from seeing end of file. keepFd is the one that must survive under its own
    // number.
    for (int fd = 3; fd < 1024; ++fd) {
        if (fd != keepFd) close(fd);
    }
    for (const auto& [name, value] : env) {
        // An empty value removes the variable from the child's environment instead of setting it
        // to nothing.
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
    // Reached only when execvp fails. _exit skips the exit handlers and stream buffers copied from
    // the parent; 127 is the shell's status for a command not found.
    _exit(127);
}

}  // namespace

PrivateDisplay::PrivateDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    // With -displayfd the server chooses a free display itself and writes its number to the pipe.
    // -noreset keeps properties on the root window, such as loaded resources, after the last
    // client disconnects.
    pid_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-noreset", "-nolisten", "tcp",
                  "-screen", "0", "1024x768x24"},
                 {}, -1, fds[1]);
    // With the parent's write end closed, a server that dies early gives end of file below instead
    // of a full wait.
    close(fds[1]);
    // The server writes its display number once it accepts connections.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char buf[32];
    // The number may arrive in pieces, so reading goes on to the newline; each wait is limited to
    // ten seconds.
    while (number.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0) {
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    // "99" and a newline give ":99". Without the newline the number may be cut short, so no name
    // is set.
    if (!number.empty() && number.back() == '\n') name_ = ":" + number.substr(0, number.size() - 1);
}

PrivateDisplay::~PrivateDisplay() {
    // The connection is closed while the server still runs: Xlib treats a lost server as fatal to
    // the whole process.
    if (manager_) XCloseDisplay(static_cast<Display*>(manager_));
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

bool PrivateDisplay::AnnounceWindowManager() {
    Display* d = XOpenDisplay(name_.c_str());
    if (!d) return false;
    // The connection stays open until the destructor, because the server destroys a client's
    // windows when it disconnects, and the check window must last.
    manager_ = d;
    const Window root = DefaultRootWindow(d);
    const Window check = XCreateSimpleWindow(d, root, -10, -10, 1, 1, 0, 0, 0);
    const Atom supportingCheck = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    // Clients follow the property from the root to the check window and expect to find it there
    // too, naming the same window.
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
    // Waits until the server has handled the requests, so a program started after this sees the
    // properties.
    XSync(d, False);
    return true;
}

bool PrivateDisplay::LoadResources(const std::string& resources) {
    char path[] = "/tmp/tvresXXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return false;
    close(fd);
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // xrdb starts.
    std::ofstream(path) << resources << "\n";
    ChildProgram xrdb({"xrdb", "-nocpp", "-load", path}, {{"DISPLAY", name_}});
    const bool ok = xrdb.Wait(10) == 0;
    std::filesystem::remove(path);
    return ok;
}

namespace {

// Whether a top-level window titled `title` is mapped (directly under the
// root: no window manager runs on a private display unless a test starts one,
// and then the title is looked for one level deeper too).
bool WindowShown(Display* d, Window parent, const std::string& title, int depth) {
    Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    bool shown = false;
    if (!XQueryTree(d, parent, &root, &up, &children, &count)) return false;
    for (unsigned i = 0; i < count && !shown; ++i) {
        char* name = nullptr;
        XWindowAttributes attrs;
        if (XFetchName(d, children[i], &name) && name) {
            // IsViewable also requires every ancestor to be mapped, so a titled window inside a
            // hidden frame does not count.
            shown = title == name && XGetWindowAttributes(d, children[i], &attrs) &&
                    attrs.map_state == IsViewable;
            XFree(name);
        }
        if (!shown && depth > 0) shown = WindowShown(d, children[i], title, depth - 1);
    }
    if (children) XFree(children);
    return shown;
}

}  // namespace

bool PrivateDisplay::WaitForWindow(const std::string& title, int seconds) const {
    Display* d = XOpenDisplay(name_.c_str());
    if (!d) return false;
    bool shown = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!shown && std::chrono::steady_clock::now() < end) {
        // Depth 1 covers the root's children and their children, where a window manager's frame
        // puts the program's window.
        shown = WindowShown(d, DefaultRootWindow(d), title, 1);
        if (!shown) usleep(10000);
    }
    XCloseDisplay(d);
    return shown;
}

ChildProgram::ChildProgram(const std::vector<std::string>& argv,
                           const std::map<std::string, std::string>& env) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = Spawn(argv, env, fds[1]);
    close(fds[1]);
    out_ = fds[0];
}

// Stop comes first because its wait still reads from the pipe, and may already close it at end of
// file.
ChildProgram::~ChildProgram() {
    Stop();
    if (out_ >= 0) close(out_);
}

// Waits up to timeoutMs for the first output only, then takes what is already there without
// waiting. End of file or a read error closes the pipe and sets out_ to -1, so later calls return
// at once.
void ChildProgram::Drain(int timeoutMs) {
    if (out_ < 0) return;
    pollfd p{out_, POLLIN, 0};
    char buf[4096];
    while (poll(&p, 1, timeoutMs) > 0) {
        const ssize_t n = read(out_, buf, sizeof buf);
        if (n <= 0) {
            close(out_);
            out_ = -1;
            return;
        }
        output_.append(buf, static_cast<size_t>(n));
        timeoutMs = 0;
    }
}

// Gives the exit status, or -1 when there is no child, a signal ended it or the time ran out, in
// which case it is killed. pid_ is cleared once the child is reaped, so a reused process id is
// never signalled and a second call returns -1.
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
        // Reading while waiting keeps a talkative child from blocking on a full pipe and never
        // exiting.
        Drain(20);
    }
    pid_ = -1;
    Drain(100);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Asks with SIGTERM first; a child still running after about ten seconds is killed by Wait.
void ChildProgram::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    Wait(10);
}

// Returns everything collected so far, not just the new part; the reference sees text added by
// later calls.
const std::string& ChildProgram::Output() {
    Drain(0);
    return output_;
}

std::string TestProgramPath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }
