// The program tv: the file finder's windows.
#include <wx/app.h>
#include <wx/log.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "finder/gtkcalls.h"
#include "finder/tvapp.h"

wxIMPLEMENT_APP_NO_MAIN(CTvApp);

int main(int argc, char** argv) {
    auto* app = new CTvApp;
    // "--desktop": started from the desktop's menu (its entry says so). The
    // option is taken out before the toolkit reads the command line.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--desktop") == 0) {
            app->SetStartedFromDesktop(true);
        } else {
            argv[kept++] = argv[i];
        }
    }
    argv[kept] = nullptr;
    argc = kept;
    wxApp::SetInstance(app);
    // Where an X server is at hand (XWayland in a Wayland session included)
    // and the user chose no back end, the toolkit runs on X11: there the
    // window takes its place and can stay on top where the desktop allows it.
    // Natively on Wayland a program gets neither. Other back ends still serve
    // when the X server cannot be reached.
    const char* display = std::getenv("DISPLAY");
    const char* backend = std::getenv("GDK_BACKEND");
    if (display && *display && !backend) {
        gtkcalls::AllowBackends("x11,*");
    }
    // Without a display the toolkit cannot start: say so in one line.
    wxLog::EnableLogging(false);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr,
                     "tv: cannot open a display (DISPLAY=%s); tv needs a graphical session\n",
                     display && *display ? display : "not set");
        return 1;
    }
    // The toolkit's modal dialogs let go of the pointer as they open, and
    // fail without one (a compositor without an input seat): say so instead.
    if (!gtkcalls::DisplayHasPointer()) {
        std::fputs("tv: the display offers no pointer or keyboard (no input seat); tv needs one\n",
                   stderr);
        wxEntryCleanup();
        return 1;
    }
    wxLog::EnableLogging(true);
    int status = 1;
    if (wxTheApp->CallOnInit()) {
        status = wxTheApp->OnRun();
        wxTheApp->OnExit();
    }
    wxEntryCleanup();
    return status;
}
