// Window tests that need a display of their own (a font resolution, a window
// manager of their own making) and run programs on it: a private virtual X
// server, and child processes whose output is kept.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "testing/temp_tree.h"
#include "testing/xserver.h"

/// A virtual X server of this test's own, ended with the object. It keeps its
/// root window's properties while no client is connected (no server reset).
class PrivateDisplay {
public:
    PrivateDisplay();
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    /// ":N", or empty when the server could not be started.
    const std::string& Name() const { return name_; }

    /// Sets X resources on the display ("Xft.dpi: 144") as xrdb loads them.
    /// False when xrdb failed.
    bool LoadResources(const std::string& resources);

    /// Makes the display look managed by a window manager that announces
    /// itself (_NET_SUPPORTING_WM_CHECK) but never frames a window nor says
    /// how wide a frame is, as tiling managers do. It lasts while the object
    /// lives. False when the display cannot be reached.
    bool AnnounceWindowManager();

    /// Waits until a top-level window titled `title` is on the screen (and,
    /// with `drawn`, shows its drawing), for at most `seconds`. False when
    /// none came.
    bool WaitForWindow(const std::string& title, int seconds, bool drawn = false) const;

private:
    testing_support::PrivateXServer server_;
    std::string name_;
    void* manager_ = nullptr;  // the announcing manager's connection
};

/// A Wayland compositor (weston) of this test's own, with a runtime folder of
/// its own, ended with the object. It shows its output in a window on a
/// virtual X server of its own, whose keyboard and pointer give it a seat: the
/// toolkit's modal dialogs need a pointer to let go of, which a headless
/// compositor lacks.
class PrivateCompositor {
public:
    /// What the compositor offers its clients.
    enum class Input {
        kSeat,    ///< a keyboard and a pointer, from its window on the X server
        kNoSeat,  ///< none: a headless compositor
    };
    explicit PrivateCompositor(Input input = Input::kSeat);
    ~PrivateCompositor();
    PrivateCompositor(const PrivateCompositor&) = delete;
    PrivateCompositor& operator=(const PrivateCompositor&) = delete;

    /// The environment of a client of this compositor only: its socket and
    /// runtime folder, and no X display.
    std::map<std::string, std::string> ClientEnvironment() const;
    /// False when the compositor did not come up.
    bool Running() const { return running_; }

private:
    PrivateDisplay screen_;
    dos::testing::TempTree runtimeDir_;
    pid_t pid_ = -1;
    bool running_ = false;
};

/// A program started with extra environment, its standard output and error
/// gathered into one text.
class ChildProgram {
public:
    /// Starts `argv` with `env` added to (or, for an empty value, taken from)
    /// this process's environment.
    ChildProgram(const std::vector<std::string>& argv,
                 const std::map<std::string, std::string>& env);
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    pid_t Pid() const { return pid_; }
    /// Waits for the program to end, for at most `seconds` (then it is
    /// killed); its exit status, or -1 when it did not exit by itself.
    int Wait(int seconds);
    /// Ends the program with SIGTERM and waits for it.
    void Stop();
    /// Everything it wrote to standard output and error up to now.
    const std::string& Output();
    /// What it wrote to standard error alone up to now.
    const std::string& Errors();

private:
    void Drain(int timeoutMs);

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string output_;
    std::string errors_;
};

/// The path of the test program itself, to run some of its tests again on
/// another display.
std::string TestProgramPath();
