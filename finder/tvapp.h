// The application object of the file finder and its start-up.
#pragma once

#include <wx/app.h>
#include <wx/docview.h>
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
    void OnAppAbout(wxCommandEvent& event);
    void OnFileNew(wxCommandEvent& event);
    void OnFileOpen(wxCommandEvent& event);
    void OnAppExit(wxCommandEvent& event);
    void OnUnhandledKey(wxCommandEvent& event);

    bool m_bFromDesktop = false;
    wxDocManager* m_docManager = nullptr;
    wxWeakRef<CMainFrame> m_mainFrame;

    wxDECLARE_EVENT_TABLE();
};

wxDECLARE_APP(CTvApp);
