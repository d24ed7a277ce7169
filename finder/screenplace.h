// Where a top-level window stands on the screen, as the X server and the window
// manager say, and a request to the window manager to move it. The toolkit's
// own idea of a window's place follows the window manager's answers late, and
// a window manager that is slow to answer at the window's start can leave it
// wrong; these calls ask the X server itself.
#pragma once

#include <wx/gdicmn.h>

#include <optional>

class wxTopLevelWindow;

namespace screenplace {

/// What the X server shows of one top-level window.
struct Placement {
    bool mapped = false;  ///< the window is on the screen
    /// The window manager has put its frame around the window (and said how
    /// wide the frame is), or no window manager runs, or the one that runs
    /// never says how wide its frames are.
    bool framed = false;
    wxRect outer;  ///< the window with the window manager's frame
};

/// The window as the X server has it (not mapped while it has no X window
/// yet); nothing when the program does not run on an X server.
std::optional<Placement> Query(const wxTopLevelWindow& window);

/// Asks the window manager to put the top-left corner of the window's frame
/// at `pos`. False when the program does not run on an X server.
bool MoveFrameTo(const wxTopLevelWindow& window, wxPoint pos);

/// False where a window manager runs on the program's X server and does not
/// list _NET_WM_STATE_ABOVE among what it supports: it ignores a window's wish
/// to stay above the others. True without a window manager (the X server
/// stacks windows as they ask) and where the program runs on no X server.
bool WindowManagerKeepsAbove();

}  // namespace screenplace
