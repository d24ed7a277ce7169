/*
 * Hands the name to GTK as UTF-8, ignoring a null control.
 */
#include "finder/accessible.h"

#include "finder/gtkcalls.h"

void SetAccessibleName(wxWindow* control, const wxString& name) {
    if (control) gtkcalls::SetAccessibleName(control->GetConnectWidget(), name.utf8_str());
}
