// The dialog templates and the menu, compiled into the program: loaded once,
// and a dialog made from its template with the dialog font and colours.
#pragma once

#include <wx/dialog.h>

/// Loads dialog template `name` into `dialog` with the dialog font and colours,
/// and places it at `pos` (dialog units) in the client area of its owner.
bool LoadDialogTemplate(wxDialog* dialog, wxWindow* parent, const char* name, wxPoint pos);

/// Makes sure the window resources are loaded (once per process).
void LoadWindowResources();
