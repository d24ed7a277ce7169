#include "finder/resultsdlg.h"

#include <wx/button.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "finder/accessible.h"
#include "finder/core/search.h"
#include "finder/dialogtemplate.h"
#include "finder/gtkcalls.h"
#include "finder/messagebox.h"
#include "finder/resource.h"
#include "finder/resultsmenu.h"
#include "finder/searchprogress.h"
#include "finder/windowtext.h"

wxIMPLEMENT_DYNAMIC_CLASS(CResultsBox, wxTextCtrl);

CResultsBox::CResultsBox() { Bind(wxEVT_SET_FOCUS, &CResultsBox::OnSetFocus, this); }

void CResultsBox::SetFocusFromKbd() {
    wxTextCtrl::SetFocusFromKbd();
    SelectAll();
}

void CResultsBox::OnSetFocus(wxFocusEvent& event) {
    event.Skip();
    if (m_bTabbing) SelectAll();
}

CResultsBox::Filling::Filling(CResultsBox* box) : box_(box) {
    // A frozen box shows a stand-in buffer: its text is reached only unfrozen.
    if (!box_ || box_->IsFrozen()) return;
    // The text view of a multi-line box and the buffer that holds its text.
    buffer_ = gtkcalls::TextBufferOf(box_->GetConnectWidget());
    if (!buffer_) return;
    box_->SetInsertionPointEnd();
    // The box's own handlers of inserted text only restyle it with the box's
    // font, which the text has anyway, and report a change that nobody asks
    // for: they are held while the results go in.
    gtkcalls::BlockHandlers(buffer_, static_cast<wxTextCtrl*>(box_));
}

CResultsBox::Filling::~Filling() {
    if (buffer_) gtkcalls::UnblockHandlers(buffer_, static_cast<wxTextCtrl*>(box_));
}

void CResultsBox::Filling::Append(std::string_view text) {
    if (!box_ || text.empty()) return;
    if (!buffer_) {
        box_->AppendText(ToWx(text));
        return;
    }
    // The text goes in as UTF-8, as the buffer keeps it: no copy in wide
    // characters on the way, and most often no copy at all.
    while (!text.empty()) {
        // One insertion takes at most what an int counts, cut after a line.
        size_t cut = std::min<size_t>(text.size(), 1 << 30);
        if (cut < text.size()) {
            const size_t lineEnd = text.rfind('\n', cut - 1);
            if (lineEnd != std::string_view::npos) cut = lineEnd + 1;
        }
        const std::string_view utf8 = WindowUtf8(text.substr(0, cut), scratch_);
        gtkcalls::InsertAtCursor(buffer_, utf8.data(), static_cast<int>(utf8.size()));
        text.remove_prefix(cut);
    }
}

// clang-format off
wxBEGIN_EVENT_TABLE(CResultsDlg, wxDialog)
    EVT_INIT_DIALOG(CResultsDlg::OnInitDialogEvent)
    EVT_BUTTON(IDC_COPY, CResultsDlg::OnCopy)
    EVT_SIZE(CResultsDlg::OnSize)
    EVT_CHAR_HOOK(CResultsDlg::OnCharHook)
wxEND_EVENT_TABLE()
// clang-format on

CResultsDlg::CResultsDlg(wxWindow* parent) {
    LoadDialogTemplate(this, parent, "dialog102", wxPoint(0, 0));
    // The count box shows a number of up to seven digits whole, with nothing
    // scrolled out of sight: it is widened to the right, into the free space
    // before the Copy button, as far as such a number needs in the dialog font.
    if (wxTextCtrl* count = GetCountBox()) {
        const wxSize need = count->GetSizeFromTextSize(count->GetTextExtent("9999999"));
        if (count->GetSize().x < need.x) count->SetSize(wxSize(need.x, count->GetSize().y));
    }
    AttachResultsMenu(GetResultsBox());
    // The names a screen reader speaks: the count and drives boxes are named
    // as the labels beside them read.
    SetAccessibleName(GetResultsBox(), "Results");
    SetAccessibleName(GetCountBox(), "Files Found");
    SetAccessibleName(GetDrivesBox(), "On Drives");
}

CResultsDlg::~CResultsDlg() = default;

wxTextCtrl* CResultsDlg::GetResultsBox() const {
    return dynamic_cast<wxTextCtrl*>(FindWindow(IDC_RESULTS));
}
wxTextCtrl* CResultsDlg::GetCountBox() const {
    return dynamic_cast<wxTextCtrl*>(FindWindow(IDC_COUNT));
}
wxTextCtrl* CResultsDlg::GetDrivesBox() const {
    return dynamic_cast<wxTextCtrl*>(FindWindow(IDC_DRIVES));
}

void CResultsDlg::OnInitDialogEvent(wxInitDialogEvent&) { OnInitDialog(); }

int CResultsDlg::ShowModal() {
    // The dialog comes up when the search has ended, filled.
    RunSearch();
    return wxDialog::ShowModal();
}

bool CResultsDlg::OnInitDialog() {
    RunSearch();
    if (wxWindow* ok = FindWindow(wxID_OK)) ok->SetFocus();
    return true;
}

void CResultsDlg::RunSearch() {
    // Showing the dialog initialises it again: the search runs once.
    if (m_bSearched) return;
    m_bSearched = true;
    if (PushStartDirectories() != 0) {
        // A read error of the settings file abandons the initialisation.
        ReportFailure(Failure::kInternal);
        return;
    }
    SearchFiles(g_szFileSpec);
}

int CResultsDlg::PushStartDirectories() { return ::PushStartDirectories(); }

namespace {

// A word as a POSIX shell takes it back unchanged: as it is when it holds
// nothing the shell reads in its own way, otherwise in single quotes.
std::string ShellWord(std::string_view word) {
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '_' || c == '-' || c == '+' || c == ':' || c == ',';
    });
    if (plain) return std::string(word);
    std::string quoted = "'";
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The results box's last line when lines were left out: how many are shown,
// how many were found, and the command that lists them all (the same
// specification on the same drives).
std::string LeftOutNote(size_t shown, long long found, std::string_view spec,
                        std::string_view drivesText) {
    std::string letters;
    for (const char c : drivesText)
        if (c != ' ') letters += c;
    std::string command = "tvfind ";
    if (!letters.empty()) command += "--drives " + ShellWord(letters) + " ";
    if (!spec.empty() && spec[0] == '-') command += "-- ";
    command += ShellWord(spec);
    // The bytes of the specification pass as they are, like the result lines.
    std::string note(std::strlen(IDS_RESULTS_LEFT_OUT) + 2 * 20 + command.size(), '\0');
    const int n = std::snprintf(note.data(), note.size() + 1, IDS_RESULTS_LEFT_OUT, shown, found,
                                command.c_str());
    note.resize(n > 0 ? std::min(static_cast<size_t>(n), note.size()) : 0);
    return note;
}

}  // namespace

void CResultsDlg::SetResultsLimit(size_t lines, size_t bytes) {
    m_nMaxLines = lines;
    m_nMaxBytes = bytes;
}

int CResultsDlg::SearchFiles(std::string_view spec) {
    wxTextCtrl* results = GetResultsBox();
    wxTextCtrl* count = GetCountBox();
    wxTextCtrl* drives = GetDrivesBox();

    // The engine hands the lines over in large batches, in the order found;
    // they go into the box's text as they are. The box stays frozen until the
    // search ends, so it is laid out once.
    std::optional<CResultsBox::Filling> filling;
    if (auto* box = dynamic_cast<CResultsBox*>(results)) filling.emplace(box);
    if (results) results->Freeze();

    // The search runs on a thread of its own while the windows stay alive;
    // the sinks are called on this thread.
    const auto append = [results, &filling](std::string_view text) {
        if (filling) {
            filling->Append(text);
        } else if (results) {
            results->AppendText(ToWx(text));
        }
    };
    // The box holds the first lines found, up to its limit of lines and of
    // bytes: the toolkit's text view costs time and memory for every line it
    // holds, many times what the search itself costs. Later lines are only
    // counted.
    size_t shownLines = 0;
    size_t shownBytes = 0;
    long long leftOut = 0;
    const auto show = [&](std::string_view text) {
        if (leftOut == 0) {
            size_t cut = 0;
            while (cut < text.size() && shownLines < m_nMaxLines) {
                const size_t end = text.find('\n', cut);
                const size_t next = end == std::string_view::npos ? text.size() : end + 1;
                if (shownBytes + (next - cut) > m_nMaxBytes) break;
                shownBytes += next - cut;
                if (end != std::string_view::npos) ++shownLines;
                cut = next;
            }
            append(text.substr(0, cut));
            text.remove_prefix(cut);
        }
        leftOut += std::count(text.begin(), text.end(), '\n');
    };
    SearchSinks sinks;
    sinks.results = show;
    sinks.notice = append;
    sinks.count = [count](std::string_view text) {
        if (count) count->AppendText(ToWx(text));
    };
    sinks.drives = [drives](std::string_view text) {
        if (drives) drives->AppendText(ToWx(text));
    };
    bool incomplete = false;
    sinks.unsearched = [&incomplete](std::string_view) { incomplete = true; };
    bool stopped = false;
    try {
        stopped = SearchKeepingWindowsAlive(spec, sinks);
        if (leftOut > 0)
            append(LeftOutNote(shownLines, static_cast<long long>(shownLines) + leftOut, spec,
                               g_szDrives));
    } catch (...) {
        // Out of memory: the box is given back to the toolkit with what it holds.
        filling.reset();
        if (results) results->Thaw();
        throw;
    }
    filling.reset();
    if (results) {
        // The caret goes to the end while the box is still frozen: the text
        // view then meets the filled buffer laid out afresh when it is thawed
        // (and scrolls to the caret), instead of being asked for the caret's
        // place in lines it has not yet laid out.
        results->SetInsertionPointEnd();
        results->Thaw();
    }
    if (stopped) SetTitle(IDS_SEARCH_STOPPED);
    // Folders left out for the program's own want of open files: the user is
    // told once the results stand, so nobody takes them for complete.
    if (incomplete) ShowMessageBox(IDS_FOLDERS_NOT_SEARCHED, wxOK | wxICON_EXCLAMATION, this);
    return 0;
}

void CResultsDlg::OnCopy(wxCommandEvent&) {
    // The results box copies what is selected in it, as text; nothing selected,
    // nothing copied.
    if (wxTextCtrl* results = GetResultsBox()) results->Copy();
}

void CResultsDlg::OnCharHook(wxKeyEvent& event) {
    // The toolkit moves the focus on Tab by itself; the results box is told
    // that this focus comes from the keyboard until the key has been handled.
    if (event.GetKeyCode() == WXK_TAB) {
        if (auto* box = dynamic_cast<CResultsBox*>(GetResultsBox())) {
            box->m_bTabbing = true;
            CallAfter([box] { box->m_bTabbing = false; });
        }
    }
    event.Skip();
}

void CResultsDlg::OnSize(wxSizeEvent& event) {
    // The controls keep their places and sizes.
    event.Skip();
}
