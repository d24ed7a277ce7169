// Message boxes with the program's title, and the two error messages of an
// abandoned handler.
#pragma once

#include <wx/defs.h>
#include <wx/string.h>
#include <wx/window.h>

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
