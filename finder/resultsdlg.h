// The results dialog: runs one search before it opens and shows the matching
// files, their number and the drives searched.
#pragma once

#include <wx/dialog.h>
#include <wx/textctrl.h>

#include <string>
#include <string_view>

#include "finder/gtkcalls.h"

/// The results box: an edit box that selects its whole text when the keyboard
/// (Tab) brings the focus into it, as edit boxes in dialogs always did.
class CResultsBox : public wxTextCtrl {
public:
    CResultsBox();
    void SetFocusFromKbd() override;
    /// Set while a Tab key is being handled, so that the focus it brings selects all.
    bool m_bTabbing = false;

    /// The box being filled with the results of a search: text appended at
    /// its end goes into the toolkit's buffer as UTF-8, as the buffer keeps
    /// it, and the box holds what AppendText(ToWx(text)) would have put there.
    /// Made before the box is frozen, and ended before it is thawed.
    class Filling {
    public:
        explicit Filling(CResultsBox* box);
        ~Filling();
        Filling(const Filling&) = delete;
        Filling& operator=(const Filling&) = delete;
        /// Appends `text` (bytes, as the engine writes them) at the end.
        void Append(std::string_view text);

    private:
        CResultsBox* box_;
        GtkTextBuffer* buffer_ = nullptr;  // the toolkit's text buffer, when it can be reached
        std::string scratch_;
    };

private:
    void OnSetFocus(wxFocusEvent& event);

    wxDECLARE_DYNAMIC_CLASS(CResultsBox);
};

class CResultsDlg : public wxDialog {
public:
    /// Loads template 102; with no parent the main window owns the dialog.
    explicit CResultsDlg(wxWindow* parent);
    ~CResultsDlg() override;

    /// Runs the search first (the windows stay alive meanwhile; a long search
    /// shows its progress and can be stopped), then shows the filled dialog.
    int ShowModal() override;

    /// Pushes the start directories and runs the search with g_szFileSpec,
    /// unless the search of this dialog has run already; the focus goes to OK.
    /// Runs from the dialog's initialisation event.
    bool OnInitDialog();

    // The search engine's operations that the dialog runs (the stack's push
    // and pop are the engine's alone).
    static int PushStartDirectories();
    /// Searches with `spec`, appending to this dialog's three boxes. A search
    /// stopped by the user shows the lines found up to then, and the title
    /// says that it was stopped. The results box shows the first lines found,
    /// up to the limit; when more were found, the count counts them all and
    /// the box's last line says how many and names the tvfind command that
    /// lists them. Always 0.
    int SearchFiles(std::string_view spec);

    /// The most result lines the box shows, and the most bytes of them: a
    /// box of this size is filled, laid out and closed in a fraction of the
    /// search's time and memory (measured by bench/resultsbox.sh).
    static constexpr size_t kMaxResultLines = 50000;
    static constexpr size_t kMaxResultBytes = size_t{8} << 20;
    /// Sets this dialog's limit before its search (tests take a small one).
    void SetResultsLimit(size_t lines, size_t bytes);

    wxTextCtrl* GetResultsBox() const;
    wxTextCtrl* GetCountBox() const;
    wxTextCtrl* GetDrivesBox() const;

    void OnCopy(wxCommandEvent& event);

private:
    void OnInitDialogEvent(wxInitDialogEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnCharHook(wxKeyEvent& event);
    /// The start directories and the search, once per dialog.
    void RunSearch();

    bool m_bSearched = false;
    size_t m_nMaxLines = kMaxResultLines;
    size_t m_nMaxBytes = kMaxResultBytes;

    wxDECLARE_EVENT_TABLE();
};
