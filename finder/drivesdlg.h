// The drive selection dialog: which drives a search covers. What it shows and
// writes is read and made by the core (finder/core/drivelists.h); the dialog
// keeps the window.
#pragma once

#include <wx/dialog.h>
#include <wx/listbox.h>

#include <cstdint>
#include <string>

class CDrivesDlg : public wxDialog {
public:
    /// Loads template 104; with no parent the main window owns the dialog.
    explicit CDrivesDlg(wxWindow* parent);
    ~CDrivesDlg() override;

    /// Shows the settings file's drives in "Selected" and its history in the
    /// hidden history list, and the probed drives in "Availiable". Runs from
    /// the dialog's initialisation event.
    bool OnInitDialog();

    /// The always-on-top value read at the start (1 without a settings file);
    /// OK writes it back.
    int16_t m_nAlwaysOnTop = 0;

    wxListBox* GetAvailable() const;
    wxListBox* GetSelected() const;
    wxListBox* GetHistory() const;

    // Handlers.
    void OnOK(wxCommandEvent& event);
    void OnDeleteAll(wxCommandEvent& event);
    void OnDblclkAvailable(wxCommandEvent& event);
    void OnDblclkSelected(wxCommandEvent& event);
    void OnSelectAll(wxCommandEvent& event);

private:
    void OnInitDialogEvent(wxInitDialogEvent& event);
    void OnListMouseDown(wxMouseEvent& event);
    void OnCharHook(wxKeyEvent& event);
    /// True once while a press of the mouse button on one of the two lists is
    /// being handled.
    bool TakeMousePress();
    /// Adds `text` at its sorted place unless an entry begins with it; the
    /// index it took, or -1.
    static int AddUnique(wxListBox* list, const wxString& text);
    static void MoveSelected(wxListBox* from, wxListBox* to);
    static void MoveAll(wxListBox* from, wxListBox* to);

    bool m_bMousePress = false;

    wxDECLARE_EVENT_TABLE();
};
