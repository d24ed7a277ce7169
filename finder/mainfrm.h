// The main frame: a small fixed-size window with the menu, the accelerator
// table and the form view, optionally above all other windows.
#pragma once

#include <wx/docview.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>

/// The state a menu reports for a checked item (the check mark's flag, 8), as
/// the view reads it when it stores the always-on-top digit.
inline constexpr int kMenuItemChecked = 8;

class CMainFrame : public wxDocParentFrame {
public:
    /// Creates the frame (style from PreCreateWindow), then runs OnCreate.
    explicit CMainFrame(wxDocManager* manager);
    ~CMainFrame() override;

    /// False when OnCreate failed; the caller then destroys the frame.
    bool IsCreated() const { return m_created; }

    /// The frame's style: border, system menu and minimize box only, so no
    /// sizing border, no maximize box and never a document name in the caption.
    bool PreCreateWindow(long& style);

    /// Places the frame at 0,0 with 200 x 95 pixels, above all other windows
    /// unless the settings file says 0, and sets the "Always on Top" check mark
    /// to match. 0, or -1 when the settings file could not be read.
    int OnCreate();

    /// The check mark of "Always on Top" as a menu state: 0 none,
    /// kMenuItemChecked checked, -1 when the menu has no such item.
    int GetAlwaysOnTopState() const;

    /// False where the desktop decides what stays on top and a window cannot
    /// ask for it (natively on Wayland, or under a window manager that does
    /// not keep windows above others): "Always on Top" is then greyed, its
    /// check mark showing the stored state, and the item's tooltip and
    /// accessible description say why. Decided when the frame is created.
    bool CanStayOnTop() const { return m_canStayOnTop; }

    /// Lets events run until the frame stands on the screen at the place and
    /// size the program gave it last, its window manager's frame included (at
    /// once where there is no X server to ask), for at most `ms` milliseconds.
    void WaitUntilPlaced(long ms);

protected:
    /// Every place and size the program gives the frame is the one it holds.
    void DoSetSize(int x, int y, int width, int height, int sizeFlags) override;

private:
    /// Compares the frame on the screen with the place and size it holds, and
    /// asks again for what differs once the window manager has framed it.
    void HoldPlacement();
    void EndPlacement();

    bool m_created = false;
    bool m_canStayOnTop = true;
    // A window manager that answers late at the window's start can put the
    // frame beside its place, or frame it at another size, and the toolkit
    // then believes what it asked for. The frame compares the screen with
    // m_placement until the two agree, for at most ten seconds.
    wxRect m_placement;
    wxRect m_placementAsked;  // what the screen showed when the frame last asked
    bool m_placing = false;
    bool m_correcting = false;
    wxTimer m_placementTimer;
    wxStopWatch m_placementClock;
};
