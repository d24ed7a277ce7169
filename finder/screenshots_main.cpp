// tv_screens: shows the file finder's windows one after the other for the
// screenshot script. For each window it prints "name x y width height" (the
// window's place on the screen, frame included) and waits for a line on
// standard input before it goes on.
#include <wx/app.h>
#include <wx/log.h>
#include <wx/modalhook.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "finder/dlgview.h"
#include "finder/drivesdlg.h"
#include "finder/mainfrm.h"
#include "finder/resource.h"
#include "finder/resultsdlg.h"
#include "finder/tvapp.h"

wxIMPLEMENT_APP_NO_MAIN(CTvApp);

namespace {

void Settle() {
    for (int i = 0; i < 20; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        wxMilliSleep(25);
    }
}

void Announce(const char* name, wxWindow* window) {
    Settle();
    wxRect r = window->GetScreenRect();
    std::printf("%s %d %d %d %d\n", name, r.x, r.y, r.width, r.height);
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
}

/// Lets every modal dialog show, announces it, then closes it.
class ShowAndClose : public wxModalDialogHook {
public:
    ShowAndClose() { Register(); }

protected:
    int Enter(wxDialog* dlg) override {
        const char* name = dynamic_cast<CResultsDlg*>(dlg) ? "results" : "drives";
        dlg->CallAfter([dlg, name] {
            Announce(name, dlg);
            dlg->EndModal(wxID_CANCEL);
        });
        return wxID_NONE;  // show it
    }
    void Exit(wxDialog*) override {}
};

}  // namespace

int main(int argc, char** argv) {
    wxApp::SetInstance(new CTvApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "tv_screens: cannot open a display\n");
        return 1;
    }
    CTvApp& app = wxGetApp();
    ShowAndClose hook;
    if (!app.InitInstance()) return 1;
    CMainFrame* frame = app.GetMainFrame();
    auto* view = dynamic_cast<CDlgView*>(app.GetDocManager()->GetCurrentView());
    Announce("main", frame);

    if (view) {
        view->GetSpecBox()->SetValue("*.TXT");
        wxCommandEvent find(wxEVT_BUTTON, IDC_FIND);
        frame->ProcessWindowEvent(find);
    }
    wxCommandEvent drives(wxEVT_MENU, ID_SELECT_DRIVES);
    frame->ProcessWindowEvent(drives);

    app.ExitInstance();
    wxEntryCleanup();
    return 0;
}
