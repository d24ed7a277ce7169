#include "finder/tvapp.h"

#include <pwd.h>
#include <unistd.h>
#include <wx/config.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "dos/dos.h"
#include "finder/aboutdlg.h"
#include "finder/core/settings.h"
#include "finder/core/settingsfolder.h"
#include "finder/dialoglook.h"
#include "finder/dialogtemplate.h"
#include "finder/displayloss.h"
#include "finder/dlgview.h"
#include "finder/drivesdlg.h"
#include "finder/mainfrm.h"
#include "finder/messagebox.h"
#include "finder/resource.h"
#include "finder/tvdoc.h"
#include "finder/windowtext.h"
#include "version.h"

// clang-format off
wxBEGIN_EVENT_TABLE(CTvApp, wxApp)
    EVT_MENU(ID_APP_ABOUT, CTvApp::OnAppAbout)
    EVT_MENU(ID_FILE_NEW, CTvApp::OnFileNew)
    EVT_MENU(ID_FILE_OPEN, CTvApp::OnFileOpen)
    // What the application's base map adds: Exit, and the end of the road for
    // the keys of the accelerator table that no window uses.
    EVT_MENU(ID_APP_EXIT, CTvApp::OnAppExit)
    EVT_MENU(ID_EDIT_UNDO, CTvApp::OnUnhandledKey)
    EVT_MENU(ID_EDIT_CUT, CTvApp::OnUnhandledKey)
    EVT_MENU(ID_EDIT_COPY, CTvApp::OnUnhandledKey)
    EVT_MENU(ID_EDIT_PASTE, CTvApp::OnUnhandledKey)
    EVT_MENU(ID_NEXT_PANE, CTvApp::OnUnhandledKey)
    EVT_MENU(ID_PREV_PANE, CTvApp::OnUnhandledKey)
wxEND_EVENT_TABLE()
// clang-format on

CTvApp::CTvApp() {
    SetAppName(tvversion::kModuleName);
    SetAppDisplayName(IDS_APP_TITLE);
    m_endSessionTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { EndSession(); });
}

CTvApp::~CTvApp() = default;

bool CTvApp::OnInit() {
    m_bWatchSessionEnd = true;
    return InitInstance();
}

void CTvApp::WatchSessionEnd() {
    // The toolkit runs these on the window thread, once the signal handler
    // has woken its loop: a signal handler itself may not touch the windows.
    SetSignalHandler(SIGTERM, [](int) { wxGetApp().EndSession(); });
    SetSignalHandler(SIGHUP, [](int) { wxGetApp().EndSession(); });
    displayloss::SaveOnLoss([] { wxGetApp().SaveAtDisplayLoss(); });
}

void CTvApp::EndSession() {
    // A modal dialog in its own loop ends as its Cancel does. One that is
    // still being set up (the results dialog while its search runs, before
    // its loop starts) cannot end yet: it is waited for.
    wxEventLoopBase* const active = wxEventLoopBase::GetActive();
    const bool dialogLoopRuns = active && active != GetMainLoop();
    // A command that lets the loop run meanwhile (a search yields to it while
    // it waits for its results) is still on the stack below this call: the
    // main window, and the view whose command that is, may only go once it
    // has returned.
    bool modal = active && active->IsYielding();
    for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<wxDialog*>(window);
        if (dialog && dialog->IsModal()) {
            if (dialogLoopRuns) dialog->EndModal(wxID_CANCEL);
            modal = true;
        }
    }
    // The main window closes once the dialogs' loops and the commands that
    // yield have ended.
    if (modal) {
        m_endSessionTimer.StartOnce(50);
        return;
    }
    if (m_mainFrame) m_mainFrame->Close(true);
}

void CTvApp::SaveAtDisplayLoss() {
    auto* view = m_docManager ? dynamic_cast<CDlgView*>(m_docManager->GetCurrentView()) : nullptr;
    if (view && view->StoreSettings() != 0)
        std::fputs("tv: the settings file could not be written\n", stderr);
}

int CTvApp::OnExit() {
    ExitInstance();
    return wxApp::OnExit();
}

bool CTvApp::OnExceptionInMainLoop() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        try {
            ShowMessageBox(IDS_OUT_OF_MEMORY, wxOK | wxICON_STOP);
        } catch (const std::bad_alloc&) {
            std::fputs("tv: not enough memory to finish\n", stderr);
        }
        return true;
    } catch (...) {
        return wxApp::OnExceptionInMainLoop();
    }
}

namespace {

// A program started from the desktop's menu runs in the home folder or in "/":
// it starts in its settings folder instead, as if started there from a
// terminal. What went wrong, or empty.
std::string EnterDesktopSettingsFolder() {
    const char* home = std::getenv("HOME");
    const passwd* user = getpwuid(getuid());
    const std::string folder =
        DesktopSettingsFolder(std::getenv("XDG_CONFIG_HOME"), home && *home ? home
                                                              : user        ? user->pw_dir
                                                                            : nullptr);
    std::string error = "no home folder is known";
    if (!folder.empty() && MakeSettingsFolder(folder, error)) {
        if (chdir(folder.c_str()) == 0) return std::string();
        error = std::strerror(errno);
    }
    return "The settings folder " + folder + " cannot be used (" + error +
           "); the settings are kept in the current folder.";
}

}  // namespace

// How long the first run's drive dialog waits for the main window's place.
constexpr long kPlacementWaitMs = 400;

bool CTvApp::InitInstance() {
    std::string folderReport;
    if (m_bFromDesktop) folderReport = EnterDesktopSettingsFolder();
    // The DOS drives and the current drive come from the environment; the
    // settings path stays empty until step 5, so the window's first reads use
    // the bare file name in the current directory.
    const std::string driveMapReport = dos::InitFromEnvironment();
    // Folder listings are remembered between searches when TROVEL_CACHE=1
    // in the environment asks for it (TROVEL_NO_CACHE=1 keeps it off).
    dos::SetListingCache(dos::ListingCacheAskedFor());
    g_szSettingsDrive.clear();
    g_szSettingsDir.clear();
    LoadWindowResources();

    // 1. Every dialog and message box: light grey background, black text.
    SetDialogBkColor(wxColour(192, 192, 192), wxColour(0, 0, 0));

    // A malformed DOSDRIVES goes to standard error, which a program started
    // from the desktop's menu shows nobody: it is said in a message box too,
    // and the run goes on with the default drive map.
    if (!driveMapReport.empty()) ShowMessageBox(ToWx(driveMapReport));
    if (!folderReport.empty()) ShowMessageBox(ToWx(folderReport));

    // 2. The framework's recent-file list and preview page count carry nothing
    // of the file finder: they are not kept, and no profile file is read or
    // written.
    wxConfigBase::DontCreateOnDemand();

    // 3. The document template: document, frame and form view.
    delete m_docManager;
    m_docManager = new wxDocManager;
    m_docManager->SetMaxDocsOpen(1);
    new wxDocTemplate(m_docManager, IDS_DOCUMENT, "*.*", "", "", "CTvDoc", "CDlgView",
                      wxCLASSINFO(CTvDoc), wxCLASSINFO(CDlgView));

    // 4. The first document: the main window (which places itself from the
    // settings file), the document and its view with the history.
    m_mainFrame = new CMainFrame(m_docManager);
    if (!m_mainFrame->IsCreated()) {
        m_mainFrame->Destroy();
        DeletePendingObjects();
        ShowMessageBox(IDS_FAILED_TO_CREATE_DOC);
        // Without a main window nobody could see or end the program: the run
        // ends here.
        return false;
    }
    SetTopWindow(m_mainFrame);
    // From here on the session's end saves, the first run's dialog included.
    if (m_bWatchSessionEnd) WatchSessionEnd();
    m_docManager->CreateNewDocument();
    m_mainFrame->Show();

    // 5. The settings file lies in the directory current at start-up.
    ResolveSettingsPath(tvversion::kModuleName);

    // 6. First run: no settings file yet, so the user chooses the drives. The
    // main window is on the screen at its place before the dialog comes up
    // over it, since the dialog's place is counted from the main window's
    // client area; a window manager that does not place it within a moment
    // is not waited for (the frame asks again when it answers late).
    if (OpenSettingsRead() != 0) {
        m_mainFrame->WaitUntilPlaced(kPlacementWaitMs);
        CDrivesDlg dlg(nullptr);
        dlg.ShowModal();
    } else {
        CloseSettings();
    }
    // 7.
    return true;
}

void CTvApp::ExitInstance() {
    if (m_mainFrame) {
        // The frame's close closes the document, whose view writes the settings.
        m_mainFrame->Close(true);
        DeletePendingObjects();
    }
    SetTopWindow(nullptr);
    delete m_docManager;
    m_docManager = nullptr;
}

void CTvApp::OnAppAbout(wxCommandEvent&) {
    CAboutDlg dlg(nullptr);
    dlg.ShowModal();
}

void CTvApp::OnFileNew(wxCommandEvent&) {
    // The one document is started afresh and keeps its view: the history in
    // the combo box stays and the view's initial update merges the settings
    // file's history into it again.
    wxDocument* doc = m_docManager ? m_docManager->GetCurrentDocument() : nullptr;
    if (!doc) return;
    if (!doc->OnNewDocument()) return;
    if (auto* view = dynamic_cast<CDlgView*>(doc->GetFirstView())) {
        if (view->OnInitialUpdate() != 0) ReportFailure(Failure::kCommand);
    }
}

void CTvApp::OnFileOpen(wxCommandEvent&) {
    // The document holds no data, so opening a file would only rename it: the
    // key is left without effect.
}

void CTvApp::OnAppExit(wxCommandEvent&) {
    if (m_mainFrame) m_mainFrame->Close();
}

void CTvApp::OnUnhandledKey(wxCommandEvent&) {
    // Nothing handles these commands; the accelerator table uses the key up
    // all the same, so it never reaches the focused control.
}
