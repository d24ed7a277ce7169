#include "finder/dlgview.h"

#include <wx/app.h>
#include <wx/menu.h>
#include <wx/nativewin.h>
#include <wx/xrc/xmlres.h>

#include <memory>

#include "finder/accessible.h"
#include "finder/core/listrules.h"
#include "finder/core/search.h"
#include "finder/core/settings.h"
#include "finder/dialoglook.h"
#include "finder/drivesdlg.h"
#include "finder/fontdpi.h"
#include "finder/gtkcalls.h"
#include "finder/historypopup.h"
#include "finder/mainfrm.h"
#include "finder/messagebox.h"
#include "finder/resource.h"
#include "finder/resultsdlg.h"
#include "finder/windowtext.h"

wxIMPLEMENT_DYNAMIC_CLASS(CDlgView, wxView);

namespace {

// The frame's size after "Always on Top" at 96 dpi: five pixels lower than at
// the start, grown with the font as that is.
const wxSize kToggledSize(200, 90);

// The combo box's drop-down button as wide as the control draws it at its own
// height, at 96 dpi; it grows with the font as the field does.
constexpr int kDropButtonWidth = 19;

}  // namespace

// The history's items as the combo box holds them, for a screen reader.
class CHistoryItems : public gtkcalls::ItemSource {
public:
    explicit CHistoryItems(wxOwnerDrawnComboBox* combo) : m_combo(combo) {}
    int Count() const override { return static_cast<int>(m_combo->GetCount()); }
    std::string Text(int index) const override {
        return std::string(m_combo->GetString(index).utf8_str());
    }
    int Selected() const override { return m_combo->GetSelection(); }
    bool Showing() const override { return m_combo->IsPopupShown(); }

private:
    wxOwnerDrawnComboBox* m_combo;
};

// clang-format off
wxBEGIN_EVENT_TABLE(CDlgView, wxView)
    EVT_BUTTON(IDC_FIND, CDlgView::OnFind)
    EVT_MENU(IDC_FIND, CDlgView::OnFind)
    EVT_MENU(ID_SELECT_DRIVES, CDlgView::OnSelectDrives)
    EVT_MENU(ID_ALWAYS_ON_TOP, CDlgView::OnAlwaysOnTop)
wxEND_EVENT_TABLE()
// clang-format on

CDlgView::~CDlgView() {
    Unhook();
    // The document may go before the base destructor runs: unchain it now.
    SetNextHandler(nullptr);
}

bool CDlgView::TryBefore(wxEvent& event) {
    // The base view offers every event to its document before the view; here
    // the document comes after the view (it is chained as the next handler).
    return wxEvtHandler::TryBefore(event);
}

bool CDlgView::OnCreate(wxDocument* doc, long) {
    SetNextHandler(doc);
    wxFrame* frame = dynamic_cast<wxFrame*>(wxTheApp->GetTopWindow());
    if (!frame) return false;
    SetFrame(frame);

    m_form = new wxPanel;
    m_form->SetFont(DialogFont());
    if (!wxXmlResource::Get()->LoadPanel(m_form, frame, "dialog101")) {
        delete m_form;
        m_form = nullptr;
        return false;
    }
    ApplyDialogColors(m_form);
    m_combo = dynamic_cast<wxOwnerDrawnComboBox*>(m_form->FindWindow(IDC_FILESPEC));
    if (m_combo) {
        // The drop-down list as the toolkit draws it, readable by a screen reader.
        m_combo->SetPopupControl(new CHistoryPopup);
        // The combo box is lower than it would like to be, and it narrows its
        // drop-down button in proportion: the button keeps its natural width.
        // Its field and button are laid out at once, before the toolkit first
        // lays out the field at the width it was made with.
        m_combo->SetButtonPosition(FromDpi96(wxSize(kDropButtonWidth, 0)).x);
        wxSizeEvent laidOut(m_combo->GetSize(), m_combo->GetId());
        m_combo->GetEventHandler()->ProcessEvent(laidOut);
        m_combo->Bind(wxEVT_TEXT, &CDlgView::OnSpecText, this);
        m_combo->Bind(wxEVT_TEXT_ENTER, &CDlgView::OnSpecEnter, this);
    }
    // The button has no caption and the field no label: a screen reader
    // speaks these names.
    if (m_combo) {
        SetAccessibleName(m_combo->GetTextCtrl(), "File specification");
        ExposeHistory();
    }
    SetAccessibleName(m_form->FindWindow(IDC_FIND), "Search");
    frame->Layout();

    Activate(true);
    if (OnInitialUpdate() != 0) ReportFailure(Failure::kInternal);
    if (m_combo) m_combo->SetFocus();
    return true;
}

void CDlgView::ExposeHistory() {
    // The box draws its field, button and list itself: to a screen reader it
    // is a combo box by role, and an unseen list in it names the items.
    gtkcalls::SetAccessibleRole(m_combo->GetHandle(), gtkcalls::Role::kComboBox);
    gtkcalls::SetAccessibleName(m_combo->GetHandle(), "File specification");
    m_historyList =
        gtkcalls::NewItemListWidget(std::make_unique<CHistoryItems>(m_combo), "History");
    auto* list = new wxNativeWindow(m_combo, wxID_ANY, m_historyList);
    list->Hide();
    m_combo->Bind(wxEVT_COMBOBOX, &CDlgView::OnHistoryChanged, this);
}

void CDlgView::OnHistoryChanged(wxCommandEvent& event) {
    event.Skip();
    gtkcalls::ItemListChanged(m_historyList);
}

void CDlgView::Unhook() {
    if (!m_combo) return;
    m_combo->Unbind(wxEVT_TEXT, &CDlgView::OnSpecText, this);
    m_combo->Unbind(wxEVT_TEXT_ENTER, &CDlgView::OnSpecEnter, this);
    m_combo->Unbind(wxEVT_COMBOBOX, &CDlgView::OnHistoryChanged, this);
}

void CDlgView::OnSpecEnter(wxCommandEvent&) {
    // Enter in the form presses its default button, the search button.
    if (wxWindow* button = m_form ? m_form->FindWindow(IDC_FIND) : nullptr) {
        wxCommandEvent click(wxEVT_BUTTON, IDC_FIND);
        click.SetEventObject(button);
        button->ProcessWindowEvent(click);
    }
}

bool CDlgView::OnClose(bool) {
    if (m_form) {
        // An open drop-down is closed first: left open, its list would go on
        // measuring its items through the box while the box is destroyed.
        if (m_combo && m_combo->IsPopupShown()) m_combo->Dismiss();
        // The form's destruction stores the settings while the frame and its
        // menu still exist.
        OnDestroy();
        Unhook();
        m_form->Destroy();
        m_form = nullptr;
        m_combo = nullptr;
        m_historyList = nullptr;
    }
    return true;
}

int CDlgView::OnInitialUpdate() {
    if (!m_combo) return 0;
    if (OpenSettingsRead() != 0) return 0;
    // The prefix rule looks at the list as it grows line by line; the lines it
    // lets through are appended to the box in one go, in file order.
    listrules::PrefixSet known(ItemTexts(m_combo));
    wxArrayString added;
    std::string text;
    ReadFirstLine(text);
    while (ReadHistoryLine(text)) {
        if (known.AddUnlessPrefix(text)) added.Add(ToWx(text));
    }
    if (!added.empty()) m_combo->Append(added);
    if (CloseSettings() != 0) return -1;
    if (m_combo->GetCount() > 0) {
        m_combo->SetSelection(0);
        m_fieldBefore = m_combo->GetValue();
    }
    gtkcalls::ItemListChanged(m_historyList);
    return 0;
}

void CDlgView::DoDataExchange() {
    if (m_combo) m_strFileSpec = m_combo->GetValue();
}

std::vector<std::string> CDlgView::History() const { return ItemTexts(m_combo); }

void CDlgView::OnSpecText(wxCommandEvent& event) {
    event.Skip();
    // The field takes at most 78 typed characters, the longest line that the
    // settings file gives back whole; an item picked from the list (a piece of
    // 79 characters of an over-long line) is shown as it is.
    wxString text = m_combo->GetValue();
    if (text.length() > kMaxSpecChars && m_combo->FindString(text, true) == wxNOT_FOUND) {
        long at = m_combo->GetInsertionPoint();
        m_combo->ChangeValue(m_fieldBefore);
        m_combo->SetInsertionPoint(std::min<long>(at, m_fieldBefore.length()));
        wxBell();
        return;
    }
    m_fieldBefore = text;
}

void CDlgView::OnFind(wxCommandEvent&) {
    DoDataExchange();
    g_szFileSpec = FromWx(m_strFileSpec);
    if (g_szFileSpec.empty()) {
        ShowMessageBox("Please Enter in File Specs");
        return;
    }
    if (m_combo && listrules::FindPrefix(ItemTexts(m_combo), g_szFileSpec) < 0) {
        m_combo->Insert(m_strFileSpec, 0);
        gtkcalls::ItemListChanged(m_historyList);
    }
    CResultsDlg dlg(nullptr);
    dlg.ShowModal();
    // Typing goes to the field again: once the dialog has gone, some window
    // managers and compositors give the keyboard to no window at all.
    if (wxWindow* frame = GetFrame()) frame->Raise();
    if (m_combo && m_combo->GetTextCtrl()) m_combo->GetTextCtrl()->SetFocus();
}

void CDlgView::OnSelectDrives(wxCommandEvent&) {
    CDrivesDlg dlg(nullptr);
    dlg.ShowModal();
}

void CDlgView::OnAlwaysOnTop(wxCommandEvent&) {
    auto* frame = dynamic_cast<CMainFrame*>(GetFrame());
    if (!frame || frame->GetAlwaysOnTopState() < 0 || !frame->CanStayOnTop()) return;
    wxMenuBar* menu = frame->GetMenuBar();
    wxRect rect = frame->GetRect();
    // The toolkit flips a check item's mark by itself before the command
    // arrives, so the mark no longer tells the state the user saw. The window's
    // own state does: the command switches from it and sets the mark to match.
    if (!frame->HasFlag(wxSTAY_ON_TOP)) {
        menu->Check(ID_ALWAYS_ON_TOP, true);
        frame->SetWindowStyleFlag(frame->GetWindowStyleFlag() | wxSTAY_ON_TOP);
        frame->SetSize(wxRect(rect.GetPosition(), FromDpi96(kToggledSize)));
        frame->Show();
    } else {
        menu->Check(ID_ALWAYS_ON_TOP, false);
        // Out of the topmost band and below everything, then back on top of
        // the ordinary windows.
        frame->SetWindowStyleFlag(frame->GetWindowStyleFlag() & ~wxSTAY_ON_TOP);
        frame->Lower();
        frame->SetSize(wxRect(rect.GetPosition(), FromDpi96(kToggledSize)));
        frame->Raise();
        frame->Show();
    }
}

void CDlgView::OnDestroy() {
    if (StoreSettings() == kFileError) ReportFailure(Failure::kInternal);
}

int CDlgView::StoreSettings() {
    auto* frame = dynamic_cast<CMainFrame*>(GetFrame());
    int state = frame ? frame->GetAlwaysOnTopState() : -1;
    int result = 0;
    // Where the desktop decides what stays on top, the check mark shows the
    // stored state the user cannot change: the digit is written back as read.
    if (frame && state >= 0 && !frame->CanStayOnTop()) {
        result = RewriteSettings(std::nullopt);
    } else if (state == 0) {
        result = SaveSettings(0);
    } else if (state == kMenuItemChecked) {
        result = SaveSettings(1);
    }
    return result;
}

int CDlgView::SaveSettings(int alwaysOnTop) { return RewriteSettings(alwaysOnTop != 0); }

int CDlgView::RewriteSettings(std::optional<bool> alwaysOnTop) {
    FirstLineSource source = FirstLineSource::kNoFile;
    std::string read;
    if (OpenSettingsRead() == 0) {
        source = ReadFirstLine(read) ? FirstLineSource::kRead : FirstLineSource::kEmptyFile;
        if (CloseSettings() != 0) return kFileError;
    }
    std::string line1 = ClosingFirstLine(source, read, g_szSettingsDrive, alwaysOnTop);
    if (OpenSettingsWrite() != 0) return -1;
    WriteSettingsLines(line1, History());
    if (CloseSettings() != 0) return kFileError;
    return 0;
}
