#include "finder/displayloss.h"

#include <X11/Xlib.h>
#include <wx/utils.h>

#include <cstdlib>

namespace displayloss {

namespace {

void (*g_save)() = nullptr;
XIOErrorHandler g_toolkitHandler = nullptr;

// Xlib ends the program when this handler returns; the toolkit's own handler
// (which says which display was lost) ends it first, once the settings are
// saved.
int OnIoError(Display* d) {
    static bool saving = false;
    if (g_save && !saving) {
        saving = true;
        g_save();
    }
    if (g_toolkitHandler) g_toolkitHandler(d);
    std::_Exit(1);
}

}  // namespace

void SaveOnLoss(void (*save)()) {
    const wxDisplayInfo info = wxGetDisplayInfo();
    if (info.type != wxDisplayX11 || !info.dpy) return;
    g_save = save;
    // The handler is Xlib's one for the whole process: the toolkit set its
    // own when it opened the display.
    XIOErrorHandler previous = XSetIOErrorHandler(OnIoError);
    if (previous != OnIoError) g_toolkitHandler = previous;
}

}  // namespace displayloss
