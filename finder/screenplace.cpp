#include "finder/screenplace.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <vector>

#include "finder/gtkcalls.h"
#include "finder/xprops.h"

namespace screenplace {

namespace {

// A connection of its own to the toolkit's X server: its questions and their
// errors never mix with the toolkit's.
Display* OwnDisplay() {
    static Display* display = []() -> Display* {
        const wxDisplayInfo info = wxGetDisplayInfo();
        if (info.type != wxDisplayX11 || !info.dpy) return nullptr;
        return XOpenDisplay(DisplayString(static_cast<Display*>(info.dpy)));
    }();
    return display;
}

// The X window of a top-level window, None before it is shown.
Window XWindowOf(const wxTopLevelWindow& window) {
    return static_cast<Window>(gtkcalls::X11WindowOf(window.GetHandle()));
}

}  // namespace

std::optional<Placement> Query(const wxTopLevelWindow& window) {
    Display* d = OwnDisplay();
    if (!d) return std::nullopt;
    Placement placement;
    const Window w = XWindowOf(window);
    if (w == None) return placement;
    xprops::ErrorsIgnored quiet(d);
    XWindowAttributes attrs;
    int x = 0, y = 0;
    Window child = None;
    if (!XGetWindowAttributes(d, w, &attrs) ||
        !XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child)) {
        return placement;
    }
    placement.mapped = attrs.map_state == IsViewable;
    placement.outer = wxRect(x, y, attrs.width, attrs.height);
    // left, right, top, bottom
    std::vector<unsigned long> frame = xprops::Property(d, w, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
    if (frame.size() == 4) {
        placement.framed = true;
        placement.outer =
            wxRect(x - int(frame[0]), y - int(frame[2]), attrs.width + int(frame[0] + frame[1]),
                   attrs.height + int(frame[2] + frame[3]));
    } else {
        // Without a window manager, or under one that never says how wide its
        // frames are, the window stands as it is.
        placement.framed = !xprops::WindowManagerRuns(d) || !xprops::WindowManagerReportsFrames(d);
    }
    return placement;
}

bool MoveFrameTo(const wxTopLevelWindow& window, wxPoint pos) {
    Display* d = OwnDisplay();
    const Window w = XWindowOf(window);
    if (!d || w == None) return false;
    xprops::ErrorsIgnored quiet(d);
    // The window's gravity is north-west: the window manager takes the place
    // asked for as the place of its frame's top-left corner.
    XMoveWindow(d, w, pos.x, pos.y);
    return true;
}

bool WindowManagerKeepsAbove() {
    Display* d = OwnDisplay();
    if (!d) return true;
    xprops::ErrorsIgnored quiet(d);
    return !xprops::WindowManagerRuns(d) || xprops::WindowManagerSupports(d, "_NET_WM_STATE_ABOVE");
}

}  // namespace screenplace
