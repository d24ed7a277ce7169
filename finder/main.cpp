// The program tv: the file finder's windows.
#include <wx/app.h>
#include <wx/log.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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
    // Without a display the toolkit cannot start: say so in one line.
    wxLog::EnableLogging(false);
    if (!wxEntryStart(argc, argv)) {
        const char* display = std::getenv("DISPLAY");
        std::fprintf(stderr,
                     "tv: cannot open a display (DISPLAY=%s); tv needs a graphical session\n",
                     display && *display ? display : "not set");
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
