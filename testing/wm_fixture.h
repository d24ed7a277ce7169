// Window tests under a real window manager: openbox on the test's display, and
// what the X server and the window manager say about a window of this process.
#pragma once

#include <wx/gdicmn.h>

#include <string>

#include "testing/gui_fixture.h"

/// Makes sure a window manager runs on the display: openbox, started unless
/// one runs already, and kept until the test process ends (the toolkit keeps
/// what it learnt of the window manager, so the later tests of the process run
/// under it too). Empty when one runs; otherwise why none could be started.
std::string EnsureWindowManager();

/// Stops (true) or continues (false) the window manager that this process
/// started: while it is stopped, no window is mapped, framed or moved. False
/// when this process started none.
bool PauseWindowManager(bool pause);

/// What the X server shows of one top-level window.
struct XWindowInfo {
    bool found = false;
    bool above = false;   ///< _NET_WM_STATE holds _NET_WM_STATE_ABOVE
    bool framed = false;  ///< the window manager has said how wide its frame is
    wxRect outer;         ///< the window with its frame, in screen pixels
    wxRect client;        ///< the client window, in screen pixels
};

/// The managed window of process `pid` (this one by default) whose title is
/// `title` (the newest when there are several).
XWindowInfo QueryXWindow(const std::string& title, long pid = 0);

/// A window test with openbox running; skipped with a message when openbox is
/// not installed.
class WmGuiTest : public GuiTest {
protected:
    void SetUp() override;
    /// Lets events run until the X window titled `title` (of process `pid`,
    /// this one by default) satisfies `done`.
    static XWindowInfo WaitForX(const std::string& title,
                                const std::function<bool(const XWindowInfo&)>& done, long pid = 0);
};
