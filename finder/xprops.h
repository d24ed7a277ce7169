// Reading a window's properties on an X server, for the calls that ask the X
// server itself where a window stands (screenplace.cpp) and for the window
// tests. Xlib's names stay in the few files that include this header.
#pragma once

#include <X11/Xlib.h>

#include <vector>

namespace xprops {

/// The values of the 32-bit property `name` of `w` (at most `maxValues`),
/// none when the window has no such property of type `type`.
std::vector<unsigned long> Property(Display* d, Window w, const char* name, Atom type,
                                    long maxValues);

/// True when a window manager runs: the root names a check window that names
/// itself (one that ended may leave the root's property behind).
bool WindowManagerRuns(Display* d);

/// True when the window manager lists `hint` (an atom's name) among the
/// root's _NET_SUPPORTED.
bool WindowManagerSupports(Display* d, const char* hint);

/// True when the window manager says it tells each window how wide its frame
/// is (_NET_FRAME_EXTENTS among the root's _NET_SUPPORTED). Tiling managers
/// and some compositors' X11 sides never do.
bool WindowManagerReportsFrames(Display* d);

/// While it lives, the errors of the display's requests are ignored: a window
/// that vanishes while it is looked at is not a fault.
class ErrorsIgnored {
public:
    explicit ErrorsIgnored(Display* d);
    ~ErrorsIgnored();
    ErrorsIgnored(const ErrorsIgnored&) = delete;
    ErrorsIgnored& operator=(const ErrorsIgnored&) = delete;

private:
    Display* d_;
    int (*old_)(Display*, XErrorEvent*) = nullptr;
};

}  // namespace xprops
