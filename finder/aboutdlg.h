// The About box: the program's icon and its welcome line.
#pragma once

#include <wx/dialog.h>

class CAboutDlg : public wxDialog {
public:
    /// Loads template 100; the button, Escape and the close box end it.
    explicit CAboutDlg(wxWindow* parent);
    ~CAboutDlg() override;
};
