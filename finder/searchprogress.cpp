#include "finder/searchprogress.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/stattext.h>

#include <string>

#include "finder/dialogtemplate.h"
#include "finder/resource.h"
#include "finder/windowtext.h"

// clang-format off
wxBEGIN_EVENT_TABLE(CSearchProgressDlg, wxDialog)
    EVT_BUTTON(wxID_CANCEL, CSearchProgressDlg::OnCancel)
    EVT_CLOSE(CSearchProgressDlg::OnClose)
    EVT_CHAR_HOOK(CSearchProgressDlg::OnCharHook)
wxEND_EVENT_TABLE()
// clang-format on

CSearchProgressDlg::CSearchProgressDlg(wxWindow* owner, CSearchRun& run) : m_run(&run) {
    LoadDialogTemplate(this, owner, "searching", wxPoint(0, 0));
}

CSearchProgressDlg::~CSearchProgressDlg() = default;

void CSearchProgressDlg::SetProgress(std::string_view folder, long long found) {
    // Label text, not markup: a folder named with "&" shows its "&".
    const wxString folderText = ToWx(folder);
    if (auto* label = dynamic_cast<wxStaticText*>(FindWindow(IDC_SEARCH_FOLDER));
        label && label->GetLabelText() != folderText)
        label->SetLabelText(folderText);
    const wxString foundText = std::to_string(found);
    if (auto* label = dynamic_cast<wxStaticText*>(FindWindow(IDC_SEARCH_FOUND));
        label && label->GetLabelText() != foundText)
        label->SetLabelText(foundText);
}

void CSearchProgressDlg::AskToStop() {
    m_bCancelAsked = true;
    if (m_run) m_run->Cancel();
}

void CSearchProgressDlg::OnCancel(wxCommandEvent&) { AskToStop(); }

void CSearchProgressDlg::OnClose(wxCloseEvent& event) {
    // The close box stops the search; the window goes when the search has ended.
    AskToStop();
    if (event.CanVeto()) event.Veto();
}

void CSearchProgressDlg::OnCharHook(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE) {
        AskToStop();
        return;
    }
    event.Skip();
}

CSearchProgressView::CSearchProgressView() {
    wxEvtHandler::AddFilter(this);
    wxBeginBusyCursor();
    m_bBusy = true;
}

CSearchProgressView::~CSearchProgressView() {
    m_disabler.reset();
    if (m_progress) {
        m_progress->Detach();
        m_progress->Destroy();
    }
    if (m_bBusy) wxEndBusyCursor();
    wxEvtHandler::RemoveFilter(this);
}

int CSearchProgressView::FilterEvent(wxEvent& event) {
    // Vetoes the closing of every window but the progress window.
    if (event.GetEventType() != wxEVT_CLOSE_WINDOW) return Event_Skip;
    auto& close = static_cast<wxCloseEvent&>(event);
    if (!close.CanVeto() || (m_progress && event.GetEventObject() == m_progress)) return Event_Skip;
    close.Veto();
    return Event_Processed;
}

void CSearchProgressView::OnSearchTakesLong(CSearchRun& run) {
    // The progress window is the sign of the search from now on: it replaces
    // the wait cursor and is the one window that takes input.
    wxEndBusyCursor();
    m_bBusy = false;
    m_progress = new CSearchProgressDlg(wxTheApp->GetTopWindow(), run);
    m_disabler = std::make_unique<wxWindowDisabler>(m_progress);
    m_progress->Show();
    if (wxWindow* button = m_progress->FindWindow(wxID_CANCEL)) button->SetFocus();
}

void CSearchProgressView::OnProgress(const SearchProgress& progress) {
    if (m_progress) m_progress->SetProgress(progress.folder, progress.found);
}

void CSearchProgressView::OnWaiting(bool takesLong) {
    // Before the progress window shows, input waits for the window that will
    // take it (the results dialog, or the progress window); painting, timers
    // and the desktop's messages are answered at once.
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
        loop->YieldFor(takesLong ? wxEVT_CATEGORY_ALL
                                 : wxEVT_CATEGORY_ALL & ~wxEVT_CATEGORY_USER_INPUT);
}

bool SearchKeepingWindowsAlive(std::string_view spec, const SearchSinks& sinks) {
    CSearchProgressView view;
    CSearchRun run(nullptr, view);
    const std::string specText(spec);
    return run.Run(
        [&specText](const SearchSinks& engine, const SearchControl& control) {
            ::SearchFiles(specText, engine, control);
        },
        sinks);
}
