// What a screen reader speaks for a control.
#pragma once

#include <wx/string.h>
#include <wx/window.h>

/// Gives `control` the name a screen reader speaks for it, through the
/// toolkit's accessibility object of the part that takes the keyboard focus
/// (the text of an edit box, the list of a list box).
void SetAccessibleName(wxWindow* control, const wxString& name);
