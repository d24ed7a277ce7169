#include "finder/historypopup.h"

#include <wx/nativewin.h>

#include <memory>

#include "finder/gtkcalls.h"

namespace {

// The drop-down's items as it holds them, for a screen reader.
class CPopupItems : public gtkcalls::ItemSource {
public:
    explicit CPopupItems(const CHistoryPopup* popup) : m_popup(popup) {}
    int Count() const override { return static_cast<int>(m_popup->GetCount()); }
    std::string Text(int index) const override {
        return std::string(m_popup->GetString(index).utf8_str());
    }
    int Selected() const override { return m_popup->Highlighted(); }
    bool Showing() const override { return m_popup->IsOpen(); }

private:
    const CHistoryPopup* m_popup;
};

}  // namespace

bool CHistoryPopup::Create(wxWindow* parent) {
    if (!wxVListBoxComboPopup::Create(parent)) return false;
    // The list draws its items itself, which leaves a screen reader with an
    // empty scroll pane: an unseen widget beside it names them. It has no
    // window of its own, so it draws nothing and takes no input, and it
    // never takes the focus.
    GtkWidget* list = gtkcalls::NewItemListWidget(std::make_unique<CPopupItems>(this), "History");
    m_accessibleHolder = new wxNativeWindow(parent, wxID_ANY, list);
    m_accessibleList = list;
    gtkcalls::SetAccessibleName(static_cast<GtkWidget*>(parent->GetHandle()), "History");
    Bind(wxEVT_LISTBOX, &CHistoryPopup::OnHighlightMoved, this);
    return true;
}

bool CHistoryPopup::IsOpen() const { return m_combo && m_combo->IsPopupShown(); }

int CHistoryPopup::Highlighted() const {
    return IsOpen() ? wxVListBox::GetSelection() : GetSelection();
}

void CHistoryPopup::OnPopup() {
    wxVListBoxComboPopup::OnPopup();
    // Where the list is, for those who follow it on the screen (a screen
    // reader's highlight, a magnifier): the unseen list covers the seen one.
    m_accessibleHolder->SetSize(GetRect());
    // The drop-down is shown just after this: then the list is on the screen.
    CallAfter([this] { gtkcalls::ItemListChanged(m_accessibleList); });
}

void CHistoryPopup::OnDismiss() {
    wxVListBoxComboPopup::OnDismiss();
    gtkcalls::ItemListChanged(m_accessibleList);
}

void CHistoryPopup::OnHighlightMoved(wxCommandEvent& event) {
    event.Skip();
    gtkcalls::ItemListChanged(m_accessibleList);
}
