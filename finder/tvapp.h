// The application object of the file finder and its start-up.
#pragma once

#include <wx/app.h>
#include <wx/docview.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include "finder/mainfrm.h"

class CTvApp : public wxApp {
public:
    CTvApp();
    ~CTvApp() override;

    /// Start-up: dialog colours, document template, first document with the main
    /// window, settings path, and the drive selection on a first run. False only
    /// when the main window could not be made (the program then ends).
    bool InitInstance();

    /// Closes the main window (its view writes the settings file) and lets go of
    /// the document machinery, so that a later InitInstance starts afresh.
    void ExitInstance();

    /// Started from the desktop's menu (the desktop entry says so): the
    /// settings file lies in the user's configuration folder, made on first
    /// use, in place of the folder the program was started in.
    void SetStartedFromDesktop(bool fromDesktop) { m_bFromDesktop = fromDesktop; }

    /// From now on the end of the session is a close: SIGTERM and SIGHUP close
    /// the main window from the window thread (EndSession), and a lost
    /// connection to the X server saves the settings before the program ends.
    void WatchSessionEnd();
    /// Ends every modal dialog as its Cancel does, then closes the main
    /// window as the close box does: its view writes the settings file, and
    /// the program ends.
    void EndSession();

    wxDocManager* GetDocManager() const { return m_docManager; }
    CMainFrame* GetMainFrame() const { return m_mainFrame.get(); }

    bool OnInit() override;
    int OnExit() override;
    /// A handler that ran out of memory is abandoned (a settings file being
    /// written stays as it was), the user is told, and the program goes on,
    /// so that its settings are written as usual when it ends. Any other
    /// exception is the toolkit's to handle.
    bool OnExceptionInMainLoop() override;

private:
    /// Writes the settings file as the main window's close does, without a
    /// window: the display is gone.
    void SaveAtDisplayLoss();

    void OnAppAbout(wxCommandEvent& event);
    void OnFileNew(wxCommandEvent& event);
    void OnFileOpen(wxCommandEvent& event);
    void OnAppExit(wxCommandEvent& event);
    void OnUnhandledKey(wxCommandEvent& event);

    bool m_bFromDesktop = false;
    bool m_bWatchSessionEnd = false;  // the program's own run (OnInit), not a test's
    wxTimer m_endSessionTimer;        // EndSession again, while a dialog ends
    wxDocManager* m_docManager = nullptr;
    wxWeakRef<CMainFrame> m_mainFrame;

    wxDECLARE_EVENT_TABLE();
};

wxDECLARE_APP(CTvApp);
