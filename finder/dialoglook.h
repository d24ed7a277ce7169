// The look of every dialog and message box: the dialog colours and the font
// the dialog templates are measured in.
#pragma once

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/window.h>

/// Sets the background and text colours of every dialog and message box.
void SetDialogBkColor(const wxColour& background, const wxColour& text);
/// The dialog colours: background and text.
wxColour DialogBkColor();
wxColour DialogTextColor();
/// Gives a dialog (or the main form) the dialog colours, its labels included.
void ApplyDialogColors(wxWindow* window);

/// The font of the dialog templates: the dialog units of every template are
/// measured in it, so it is set before a template is loaded.
wxFont DialogFont();
