// The main form view: the specification box with its history and the search
// button, and the two commands of the Options menu.
#pragma once

#include <wx/docview.h>
#include <wx/odcombo.h>
#include <wx/panel.h>

#include <optional>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;

class CDlgView : public wxView {
public:
    CDlgView() = default;
    ~CDlgView() override;

    /// Builds the form (template 101) in the main frame and runs the initial update.
    bool OnCreate(wxDocument* doc, long flags) override;
    /// The document closes at the end of the run: the form is destroyed, which
    /// writes the settings file (OnDestroy).
    bool OnClose(bool deleteWindow) override;
    /// The caption never shows a document name.
    void OnChangeFilename() override {}
    void OnDraw(wxDC*) override {}

    /// Fills the history from the settings file (lines 2 and after) under the
    /// prefix rule and selects item 0. 0, or -1 after a read error.
    int OnInitialUpdate();

    /// Saving direction only: takes the whole text of the specification field.
    void DoDataExchange();

    /// Rewrites the settings file: line 1 with its first character set to the
    /// state (non-zero for on), then the history. 0 written, -1 the file cannot
    /// be created, kFileError a read or write error abandoned it.
    int SaveSettings(int alwaysOnTop);
    static constexpr int kFileError = -2;

    wxOwnerDrawnComboBox* GetSpecBox() const { return m_combo; }
    /// The history as the combo box's list holds it, item 0 first.
    std::vector<std::string> History() const;

    /// Handlers, public so that the routing and the tests can reach them.
    void OnFind(wxCommandEvent& event);
    void OnSelectDrives(wxCommandEvent& event);
    void OnAlwaysOnTop(wxCommandEvent& event);
    /// The form is being destroyed: stores the check mark and the history.
    void OnDestroy();
    /// What OnDestroy writes, written without a word to the user (the
    /// display may be gone): 0, -1 or kFileError as SaveSettings reports.
    int StoreSettings();

protected:
    /// Commands reach the view first and its document after it.
    bool TryBefore(wxEvent& event) override;

private:
    /// SaveSettings with the state to write as line 1's digit; none keeps the
    /// digit as read.
    int RewriteSettings(std::optional<bool> alwaysOnTop);
    void OnSpecText(wxCommandEvent& event);
    void OnSpecEnter(wxCommandEvent& event);
    void Unhook();
    /// The history as a screen reader reads it: the field is a combo box
    /// whose list names every item.
    void ExposeHistory();
    /// The selection or the items changed: a screen reader is told.
    void OnHistoryChanged(wxCommandEvent& event);

    wxString m_strFileSpec;
    wxPanel* m_form = nullptr;
    wxOwnerDrawnComboBox* m_combo = nullptr;
    GtkWidget* m_historyList = nullptr;  // what a screen reader reads of the history
    wxString m_fieldBefore;              // the field's text before the last change

    wxDECLARE_DYNAMIC_CLASS(CDlgView);
    wxDECLARE_EVENT_TABLE();
};
