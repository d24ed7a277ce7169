// The drop-down list of the specification box: the toolkit's own list,
// drawn and keyed as ever, which also tells a screen reader its items.
#pragma once

#include <wx/odcombo.h>

typedef struct _GtkWidget GtkWidget;

class CHistoryPopup : public wxVListBoxComboPopup {
public:
    /// Makes the list in the drop-down window `parent`, with beside it what a
    /// screen reader reads: a list named "History" whose items are the
    /// list's, the highlighted one selected.
    bool Create(wxWindow* parent) override;
    void OnPopup() override;
    void OnDismiss() override;

    /// True while the drop-down is on the screen.
    bool IsOpen() const;
    /// The item the drop-down highlights while it is open (the field's item
    /// while it is closed); -1 for none.
    int Highlighted() const;
    /// The accessible list's widget, none before the drop-down first opens.
    GtkWidget* AccessibleList() const { return m_accessibleList; }

private:
    void OnHighlightMoved(wxCommandEvent& event);

    wxWindow* m_accessibleHolder = nullptr;
    GtkWidget* m_accessibleList = nullptr;
};
