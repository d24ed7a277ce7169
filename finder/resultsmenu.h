// The results box's context menu: "Copy" and "Select All", and "Open" and
// "Open Containing Folder" for the result line under the pointer (right click)
// or the caret (the Menu key, Shift+F10).
#pragma once

#include <wx/string.h>
#include <wx/textctrl.h>

#include <string>

/// Command ids of the menu's own items (Copy and Select All are the toolkit's).
inline constexpr int IDM_OPEN_RESULT = 7801;
inline constexpr int IDM_OPEN_RESULT_FOLDER = 7802;

/// Gives `box` its context menu in place of the toolkit's.
void AttachResultsMenu(wxTextCtrl* box);

/// The file a line of the results box names.
struct ResultFile {
    bool isResult = false;  ///< the line is an absolute DOS path on a mapped drive
    bool exists = false;    ///< something is there on the host
    std::string host;       ///< its host path (bytes as stored)
};

/// Takes a line as the box shows it back to the file it names (FromWx gives
/// a name that is not UTF-8 its own bytes back).
ResultFile LineToResultFile(const wxString& line);

/// "Open" and "Open Containing Folder" for one line: hands the file, or its
/// folder, to the launcher, or says in a message box why it cannot.
void OpenResultLine(const wxString& line, bool containingFolder, wxWindow* parent);
