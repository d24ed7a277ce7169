// Services that every window of the file finder shares: the dialog colours and
// font, message boxes with the program's title, the two error messages of an
// abandoned handler, and text conversion.
#pragma once

#include <wx/colour.h>
#include <wx/ctrlsub.h>
#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/string.h>

#include <string>
#include <string_view>
#include <vector>

/// Bytes of the settings file and file names (UTF-8 as a rule) as window text.
/// Each byte that is not part of a UTF-8 sequence becomes a private-use
/// character of its own, so the UTF-8 around it reads as it is.
wxString ToWx(std::string_view text);
/// Window text as bytes: UTF-8, and each private-use character made by ToWx
/// as the byte it stands for, so ToWx then FromWx gives the bytes back.
/// (Characters U+100000 to U+1000FF typed in a window come out as such bytes.)
std::string FromWx(const wxString& text);
/// Bytes as the UTF-8 text a window holds: as ToWx reads them, every byte
/// that is not part of a well-formed UTF-8 character becomes the private-use
/// character FromWx turns back into it, including those of surrogates and of
/// codes above U+10FFFF, which no window can hold. Well-formed UTF-8 (the rule
/// for file names) comes back as it stands, without a copy; anything else is
/// converted into `scratch`, which the result then shows.
std::string_view WindowUtf8(std::string_view text, std::string& scratch);
/// The items of a list or combo box as bytes, item 0 first (none for no box).
std::vector<std::string> ItemTexts(const wxItemContainerImmutable* list);

/// Sets the background and text colours of every dialog and message box.
void SetDialogBkColor(const wxColour& background, const wxColour& text);
/// Gives a dialog (or the main form) the dialog colours, its labels included.
void ApplyDialogColors(wxWindow* window);

/// The font of the dialog templates: the dialog units of every template are
/// measured in it, so it is set before a template is loaded.
wxFont DialogFont();

/// The resolution the toolkit draws fonts at, in dots per inch: 96 unless the
/// desktop asks for larger text (Xft.dpi, GDK_DPI_SCALE).
double FontDpi();
/// A size in pixels at 96 dpi as it is at the font's resolution: it grows as
/// dialog units grow with the font, and never shrinks below the size given.
wxSize FromDpi96(const wxSize& size);

/// Gives `control` the name a screen reader speaks for it, through the
/// toolkit's accessibility object of the part that takes the keyboard focus
/// (the text of an edit box, the list of a list box).
void SetAccessibleName(wxWindow* control, const wxString& name);

/// Loads dialog template `name` into `dialog` with the dialog font and colours,
/// and places it at `pos` (dialog units) in the client area of its owner.
bool LoadDialogTemplate(wxDialog* dialog, wxWindow* parent, const char* name, wxPoint pos);

/// A message box with the program's title as caption, on the dialog colours.
/// `style` as wxMessageBox takes it: wxOK | wxICON_EXCLAMATION by default.
/// Returns the id of the button that closed it.
int ShowMessageBox(const wxString& text, long style = wxOK | wxICON_EXCLAMATION,
                   wxWindow* parent = nullptr);

/// How a handler that a settings read or write error abandoned is reported.
enum class Failure {
    kInternal,  ///< window messages and control notifications
    kCommand,   ///< menu and accelerator commands
};
/// Shows "Internal application error." or "Command failed." with a stop icon.
void ReportFailure(Failure kind);

/// Makes sure the window resources are loaded (once per process).
void LoadWindowResources();
