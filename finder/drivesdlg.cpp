#include "finder/drivesdlg.h"

#include <wx/utils.h>

#include <utility>

#include "finder/accessible.h"
#include "finder/core/drivelists.h"
#include "finder/core/listrules.h"
#include "finder/core/settings.h"
#include "finder/dialogtemplate.h"
#include "finder/messagebox.h"
#include "finder/resource.h"
#include "finder/windowtext.h"

// clang-format off
wxBEGIN_EVENT_TABLE(CDrivesDlg, wxDialog)
    EVT_INIT_DIALOG(CDrivesDlg::OnInitDialogEvent)
    EVT_BUTTON(IDC_DELETE_ALL, CDrivesDlg::OnDeleteAll)
    EVT_LISTBOX_DCLICK(IDC_AVAILABLE, CDrivesDlg::OnDblclkAvailable)
    EVT_LISTBOX_DCLICK(IDC_SELECTED, CDrivesDlg::OnDblclkSelected)
    EVT_BUTTON(IDC_SELECT_ALL, CDrivesDlg::OnSelectAll)
    EVT_BUTTON(wxID_OK, CDrivesDlg::OnOK)
    EVT_CHAR_HOOK(CDrivesDlg::OnCharHook)
wxEND_EVENT_TABLE()
// clang-format on

CDrivesDlg::CDrivesDlg(wxWindow* parent) {
    LoadDialogTemplate(this, parent, "dialog104", wxPoint(0, 0));
    for (wxListBox* list : {GetAvailable(), GetSelected()}) {
        if (list) list->Bind(wxEVT_LEFT_DOWN, &CDrivesDlg::OnListMouseDown, this);
    }
    // A screen reader speaks each list by its caption ("Availiable" as the
    // caption is spelled).
    const std::pair<wxListBox*, int> captioned[] = {{GetAvailable(), IDC_AVAILABLE_LABEL},
                                                    {GetSelected(), IDC_SELECTED_LABEL}};
    for (const auto& [list, label] : captioned) {
        if (wxWindow* caption = FindWindow(label)) SetAccessibleName(list, caption->GetLabel());
    }
}

void CDrivesDlg::OnListMouseDown(wxMouseEvent& event) {
    // The toolkit's list reports a double-click while it handles the second
    // press of the mouse button, and reports Enter on its highlighted entry the
    // same way (then presses the default button, OK). Entries move by the
    // mouse only: a report is taken while a press of the button on the list is
    // being handled, and not after.
    m_bMousePress = true;
    CallAfter([this] { m_bMousePress = false; });
    event.Skip();
}

bool CDrivesDlg::TakeMousePress() { return std::exchange(m_bMousePress, false); }

CDrivesDlg::~CDrivesDlg() = default;

wxListBox* CDrivesDlg::GetAvailable() const {
    return dynamic_cast<wxListBox*>(FindWindow(IDC_AVAILABLE));
}
wxListBox* CDrivesDlg::GetSelected() const {
    return dynamic_cast<wxListBox*>(FindWindow(IDC_SELECTED));
}
wxListBox* CDrivesDlg::GetHistory() const {
    return dynamic_cast<wxListBox*>(FindWindow(IDC_HISTORY));
}

int CDrivesDlg::AddUnique(wxListBox* list, const wxString& text) {
    if (!list) return -1;
    std::vector<std::string> items = ItemTexts(list);
    int at = listrules::AddSorted(items, FromWx(text));
    if (at >= 0) list->Insert(text, static_cast<unsigned>(at));
    return at;
}

void CDrivesDlg::OnInitDialogEvent(wxInitDialogEvent&) { OnInitDialog(); }

bool CDrivesDlg::OnInitDialog() {
    DriveLists lists;
    const int read = ReadDriveLists(lists);
    m_nAlwaysOnTop = lists.nAlwaysOnTop;
    const std::pair<wxListBox*, const std::vector<std::string>&> shown[] = {
        {GetSelected(), lists.selected},
        {GetHistory(), lists.history},
        {GetAvailable(), lists.available},
    };
    for (const auto& [list, texts] : shown) {
        if (!list || texts.empty()) continue;
        wxArrayString items;
        for (const std::string& text : texts) items.Add(ToWx(text));
        list->Append(items);
    }
    // A read error abandons the initialisation: no drive was probed.
    if (read != 0) ReportFailure(Failure::kInternal);
    return true;
}

void CDrivesDlg::MoveSelected(wxListBox* from, wxListBox* to) {
    if (!from || !to) return;
    int sel = from->GetSelection();
    if (sel == wxNOT_FOUND) return;
    wxString text = from->GetString(static_cast<unsigned>(sel));
    from->Delete(static_cast<unsigned>(sel));
    // The toolkit's list keeps the entry it showed at its top when one is
    // inserted above it: the moved entry is brought into sight.
    int at = AddUnique(to, text);
    if (at >= 0) to->EnsureVisible(at);
}

void CDrivesDlg::MoveAll(wxListBox* from, wxListBox* to) {
    if (!from || !to) return;
    for (unsigned n = from->GetCount(); n > 0; --n) {
        wxString text = from->GetString(0);
        from->Delete(0);
        AddUnique(to, text);
    }
    // The toolkit's list keeps the entry it showed at its top while entries
    // are inserted above it: the list is shown from its first entry again.
    if (to->GetCount() > 0) to->SetFirstItem(0);
}

void CDrivesDlg::OnDblclkAvailable(wxCommandEvent&) {
    if (TakeMousePress()) MoveSelected(GetAvailable(), GetSelected());
}
void CDrivesDlg::OnDblclkSelected(wxCommandEvent&) {
    if (TakeMousePress()) MoveSelected(GetSelected(), GetAvailable());
}
void CDrivesDlg::OnSelectAll(wxCommandEvent&) { MoveAll(GetAvailable(), GetSelected()); }
void CDrivesDlg::OnDeleteAll(wxCommandEvent&) { MoveAll(GetSelected(), GetAvailable()); }

void CDrivesDlg::OnCharHook(wxKeyEvent& event) {
    // Enter in a list without a selected entry reaches the dialog before the
    // list (which would take it as a double-click on the entry under its
    // cursor): it is the default button, OK, as everywhere in the dialog.
    const int key = event.GetKeyCode();
    if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) &&
        dynamic_cast<wxListBox*>(wxWindow::FindFocus()) != nullptr) {
        if (wxWindow* ok = FindWindow(wxID_OK)) {
            wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
            click.SetEventObject(ok);
            ok->ProcessWindowEvent(click);
        }
        return;
    }
    event.Skip();
}

void CDrivesDlg::OnOK(wxCommandEvent&) {
    if (OpenSettingsWrite() != 0) {
        ShowMessageBox("OnOk File Open Error", wxOK | wxICON_EXCLAMATION, this);
        return;
    }
    // The wait cursor lasts while the file is written and goes when the
    // handler ends: nothing else would put the normal cursor back.
    wxBusyCursor wait;
    WriteSettingsLines(DriveLine(m_nAlwaysOnTop, SelectedLetters(ItemTexts(GetSelected()))),
                       ItemTexts(GetHistory()));
    if (CloseSettings() != 0) {
        // A write error abandons OK: the dialog stays open and the old file
        // stays as it was.
        ReportFailure(Failure::kInternal);
        return;
    }
    AcceptAndClose();
}
