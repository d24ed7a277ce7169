/*
 * Keeps one pair of dialog colours for the whole process and paints windows with it. Storing a new
 * pair repaints nothing: a window takes it up when ApplyDialogColors next runs on it.
 */
#include "finder/dialoglook.h"

#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace {

// Light grey and black until the application sets the dialog colours.
wxColour g_dialogBk(192, 192, 192);
wxColour g_dialogText(0, 0, 0);

}  // namespace

void SetDialogBkColor(const wxColour& background, const wxColour& text) {
    g_dialogBk = background;
    g_dialogText = text;
}

wxColour DialogBkColor() { return g_dialogBk; }
wxColour DialogTextColor() { return g_dialogText; }

void ApplyDialogColors(wxWindow* window) {
    window->SetBackgroundColour(g_dialogBk);
    window->SetForegroundColour(g_dialogText);
    for (wxWindow* child : window->GetChildren()) {
        // Only labels and pictures directly under the window are painted here; other controls and
        // deeper levels are left alone.
        if (dynamic_cast<wxStaticText*>(child) || dynamic_cast<wxStaticBitmap*>(child)) {
            child->SetBackgroundColour(g_dialogBk);
            child->SetForegroundColour(g_dialogText);
        }
    }
}

wxFont DialogFont() {
    return wxFont(wxFontInfo(8).FaceName("DejaVu Sans").Family(wxFONTFAMILY_SWISS));
}
