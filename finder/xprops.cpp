/*
 * Queries go through Property, which turns one server reply into a vector, so a missing or
 * mistyped property looks empty to its callers. The window manager tests build on it by reading
 * the root window, and ErrorsIgnored swaps Xlib's process-wide error handler for a scope.
 */
#include "finder/xprops.h"

#include <X11/Xatom.h>

namespace xprops {

namespace {

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

}  // namespace

std::vector<unsigned long> Property(Display* d, Window w, const char* name, Atom type,
                                    long maxValues) {
    std::vector<unsigned long> values;
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, maxValues, False, type,
                           &actualType, &format, &count, &after, &data) == Success &&
        data && format == 32) {
        // Xlib delivers format 32 items as C longs, eight bytes each on 64-bit Linux.
        auto* longs = reinterpret_cast<unsigned long*>(data);
        values.assign(longs, longs + count);
    }
    // Xlib allocates a buffer even for a zero-length value.
    if (data) XFree(data);
    return values;
}

bool WindowManagerRuns(Display* d) {
    std::vector<unsigned long> check =
        Property(d, DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1);
    if (check.empty()) return false;
    // check[0] may be a destroyed window, and Xlib's default handler would end the process on
    // BadWindow.
    ErrorsIgnored quiet(d);
    std::vector<unsigned long> self =
        Property(d, check[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1);
    return !self.empty() && self[0] == check[0];
}

bool WindowManagerSupports(Display* d, const char* hint) {
    const Atom wanted = XInternAtom(d, hint, False);
    for (unsigned long atom : Property(d, DefaultRootWindow(d), "_NET_SUPPORTED", XA_ATOM, 4096)) {
        if (atom == wanted) return true;
    }
    return false;
}

bool WindowManagerReportsFrames(Display* d) {
    return WindowManagerSupports(d, "_NET_FRAME_EXTENTS");
}

ErrorsIgnored::ErrorsIgnored(Display* d) : d_(d) {
    // Errors arrive late, so those of earlier requests are collected while the old handler is
    // still set.
    XSync(d_, False);
    old_ = XSetErrorHandler(IgnoreXError);
}

ErrorsIgnored::~ErrorsIgnored() {
    XSync(d_, False);
    XSetErrorHandler(old_);
}

}  // namespace xprops
