#include "finder/messagebox.h"

#include <wx/msgdlg.h>
// The generic message box needs the message box base declared first.
#include <wx/generic/msgdlgg.h>

#include "finder/dialoglook.h"
#include "finder/gtkcalls.h"
#include "finder/resource.h"

namespace {

// A message box that a screen reader announces as it opens, with its text.
class CAlertBox : public wxGenericMessageDialog {
public:
    using wxGenericMessageDialog::wxGenericMessageDialog;

protected:
    // Called while the box lays out its contents, once its window exists.
    void AddMessageDialogDetails(wxSizer*) override {
        gtkcalls::SetAccessibleRole(GetHandle(), gtkcalls::Role::kAlert);
    }
};

}  // namespace

int ShowMessageBox(const wxString& text, long style, wxWindow* parent) {
    CAlertBox box(parent, text, IDS_APP_TITLE, style);
    box.SetFont(DialogFont());
    box.SetBackgroundColour(DialogBkColor());
    box.SetForegroundColour(DialogTextColor());
    return box.ShowModal();
}

void ReportFailure(Failure kind) {
    ShowMessageBox(kind == Failure::kCommand ? IDS_COMMAND_FAILURE : IDS_INTERNAL_FAILURE,
                   wxOK | wxICON_HAND);
}
