/*
 * Builds the popup menu of the results box and carries out its choices. AttachResultsMenu hooks
 * the context menu event; the handler finds the row meant and lets LineToResultFile decide whether
 * the two opening items are enabled. Picking one passes the same text to OpenResultLine, which
 * works out the path again, checks the disk and calls the launcher. A refusal is shown directly,
 * while a program that ends at once is reported through the callback from SayWhenEndedAtOnce.
 */
#include "finder/resultsmenu.h"

#include <wx/app.h>
#include <wx/menu.h>
#include <wx/weakref.h>

#include <filesystem>

#include "finder/core/resultpath.h"
#include "finder/launcher.h"
#include "finder/messagebox.h"
#include "finder/windowtext.h"

namespace {

namespace fs = std::filesystem;

// The message for a program that came and went at once: it ends after the
// menu has gone, so the box comes from the event queue, over `parent` while
// that window lasts.
CLauncher::EndedAtOnce SayWhenEndedAtOnce(const wxString& text, wxWindow* parent) {
    // The weak reference turns null if the window is destroyed before the message is due; the box
    // then simply has no parent.
    wxWeakRef<wxWindow> over(parent);
    return [text, over](const std::string& why) {
        const wxString message = text + ToWx(why);
        wxTheApp->CallAfter(
            [message, over] { ShowMessageBox(message, wxOK | wxICON_EXCLAMATION, over.get()); });
    };
}

// The row of the box under `screenPos`, or of the caret when the menu comes
// from the keyboard (no position); -1 when there is none.
long MenuRow(wxTextCtrl* box, const wxPoint& screenPos) {
    long col = 0;
    long row = -1;
    if (screenPos == wxDefaultPosition) {
        if (!box->PositionToXY(box->GetInsertionPoint(), &col, &row)) return -1;
        return row;
    }
    // Only an unknown hit means no row: a click to the right of a line's text still gives that
    // line.
    if (box->HitTest(box->ScreenToClient(screenPos), &col, &row) == wxTE_HT_UNKNOWN) return -1;
    return row;
}

void OnResultsMenu(wxTextCtrl* box, wxContextMenuEvent& event) {
    const long row = MenuRow(box, event.GetPosition());
    // The text is taken before the menu opens, so the choice acts on the line as it stood then.
    const wxString line = row >= 0 ? box->GetLineText(row) : wxString();
    const bool isResult = LineToResultFile(line).isResult;

    wxMenu menu;
    menu.Append(wxID_COPY, "Copy");
    menu.Append(wxID_SELECTALL, "Select All");
    menu.AppendSeparator();
    menu.Append(IDM_OPEN_RESULT, "Open");
    menu.Append(IDM_OPEN_RESULT_FOLDER, "Open Containing Folder");
    menu.Enable(wxID_COPY, box->CanCopy());
    menu.Enable(IDM_OPEN_RESULT, isResult);
    menu.Enable(IDM_OPEN_RESULT_FOLDER, isResult);

    // From the keyboard the menu opens at the caret.
    wxPoint at = wxDefaultPosition;
    if (event.GetPosition() == wxDefaultPosition) {
        at = box->PositionToCoords(box->GetInsertionPoint());
        // As a popup position, wxDefaultPosition would mean the mouse pointer, so a caret without
        // coordinates falls back to the box's top-left corner.
        if (at == wxDefaultPosition) at = wxPoint(0, 0);
    } else {
        at = box->ScreenToClient(event.GetPosition());
    }
    // This call blocks until the menu closes and returns the chosen id; a dismissed menu ends in
    // the default case.
    switch (box->GetPopupMenuSelectionFromUser(menu, at)) {
        case wxID_COPY:
            box->Copy();
            break;
        case wxID_SELECTALL:
            box->SelectAll();
            break;
        case IDM_OPEN_RESULT:
            OpenResultLine(line, false, wxGetTopLevelParent(box));
            break;
        case IDM_OPEN_RESULT_FOLDER:
            OpenResultLine(line, true, wxGetTopLevelParent(box));
            break;
        default:
            break;
    }
}

}  // namespace

void AttachResultsMenu(wxTextCtrl* box) {
    if (!box) return;
    box->Bind(wxEVT_CONTEXT_MENU, [box](wxContextMenuEvent& event) { OnResultsMenu(box, event); });
}

ResultFile LineToResultFile(const wxString& line) {
    ResultFile file;
    if (!ResultLineToHostPath(FromWx(line), file.host)) return ResultFile{};
    file.isResult = true;
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link still counts as existing. With the
    // error code overload, a failed lookup does not throw.
    file.exists = fs::exists(fs::symlink_status(file.host, ec));
    return file;
}

void OpenResultLine(const wxString& line, bool containingFolder, wxWindow* parent) {
    const ResultFile file = LineToResultFile(line);
    if (!file.isResult) return;
    std::error_code ec;
    if (!containingFolder) {
        // A directory now standing at the path is treated as the file being gone.
        if (!file.exists || fs::is_directory(file.host, ec)) {
            ShowMessageBox(line +
                               "\n\nThis file no longer exists. It may have been moved, "
                               "renamed or deleted.",
                           wxOK | wxICON_EXCLAMATION, parent);
            return;
        }
        const wxString failed = line + "\n\nNo program could be started to open this file.\n\n";
        std::string why;
        if (!Launcher().OpenFile(file.host, why, SayWhenEndedAtOnce(failed, parent))) {
            ShowMessageBox(failed + ToWx(why), wxOK | wxICON_EXCLAMATION, parent);
        }
        return;
    }
    // The file itself is not checked here, so a deleted file's folder still opens: a host path
    // ending in d/X/E.TXT gives d/X.
    const std::string folder = fs::path(file.host).parent_path().string();
    if (!fs::is_directory(folder, ec)) {
        ShowMessageBox(line +
                           "\n\nThe folder of this file no longer exists. It may have been "
                           "moved, renamed or deleted.",
                       wxOK | wxICON_EXCLAMATION, parent);
        return;
    }
    const wxString failed =
        line + "\n\nNo program could be started to show the folder of this file.\n\n";
    std::string why;
    if (!Launcher().OpenFolder(folder, why, SayWhenEndedAtOnce(failed, parent))) {
        ShowMessageBox(failed + ToWx(why), wxOK | wxICON_EXCLAMATION, parent);
    }
}
