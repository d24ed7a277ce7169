/*
 * Builds the About box from a dialog template, then sets the compiled-in icon if the template has
 * a bitmap control for it.
 */
#include "finder/aboutdlg.h"

#include <wx/icon.h>
#include <wx/statbmp.h>

#include "finder/dialogtemplate.h"
#include "finder/resources/tv.xpm"

CAboutDlg::CAboutDlg(wxWindow* parent) {
    LoadDialogTemplate(this, parent, "dialog100", wxPoint(34, 22));
    if (auto* icon = dynamic_cast<wxStaticBitmap*>(FindWindow("aboutIcon")))
        icon->SetBitmap(wxBitmap(tv_xpm));
}

CAboutDlg::~CAboutDlg() = default;
