#include <wx/dataobj.h>
#include <wx/menu.h>
#include <wx/uiaction.h>

#include "finder/aboutdlg.h"
#include "finder/dlgview.h"
#include "finder/drivesdlg.h"
#include "finder/gtkcalls.h"
#include "finder/mainfrm.h"
#include "finder/resource.h"
#include "finder/tvdoc.h"
#include "testing/gui_fixture.h"

namespace {

using Routing = GuiTest;

void SendCommand(wxWindow* frame, int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(frame);
    frame->ProcessWindowEvent(event);
}

TEST_F(Routing, CommandsTravelViewDocumentFrameApplication) {
    WriteSettings("1C\r\n");
    Start();
    const int probe = ID_FILE_CLOSE + 1000;  // a command no map handles
    std::vector<std::string> order;
    auto record = [&order](const char* who) {
        return [&order, who](wxCommandEvent& e) {
            order.push_back(who);
            e.Skip();
        };
    };
    auto app_rec = record("application");
    auto frame_rec = record("frame");
    auto doc_rec = record("document");
    auto view_rec = record("view");
    app().Bind(wxEVT_MENU, app_rec, probe);
    frame()->Bind(wxEVT_MENU, frame_rec, probe);
    view()->GetDocument()->Bind(wxEVT_MENU, doc_rec, probe);
    view()->Bind(wxEVT_MENU, view_rec, probe);

    SendCommand(frame(), probe);
    EXPECT_EQ(order, (std::vector<std::string>{"view", "document", "frame", "application"}));
    app().Unbind(wxEVT_MENU, app_rec, probe);
}

TEST_F(Routing, MenuCommandsReachTheirHandlers) {
    WriteSettings("1C\r\n");
    Start();
    // Always on Top: the view's handler flips the check mark.
    SendCommand(frame(), ID_ALWAYS_ON_TOP);
    EXPECT_EQ(frame()->GetAlwaysOnTopState(), 0);
    // Select Drives: the view runs the drive dialog.
    wxTEST_DIALOG(SendCommand(frame(), ID_SELECT_DRIVES),
                  ExpectDialog<CDrivesDlg>([](CDrivesDlg*) { return wxID_CANCEL; }));
    // About: the application runs the About box.
    wxString aboutTitle, aboutText;
    wxTEST_DIALOG(SendCommand(frame(), ID_APP_ABOUT), ExpectDialog<CAboutDlg>([&](CAboutDlg* d) {
                      aboutTitle = d->GetTitle();
                      aboutText = d->FindWindow("aboutText")->GetLabel();
                      return wxID_CANCEL;
                  }));
    EXPECT_EQ(aboutTitle, "About Trovel");
    EXPECT_EQ(aboutText, std::string(20, ' ') + "WELCOME TO Trovel  2.0");
    // Exit: the frame closes and the view writes the settings file.
    SendCommand(frame(), ID_APP_EXIT);
    wxTheApp->ProcessIdle();
    EXPECT_EQ(frame(), nullptr);
    EXPECT_EQ(ReadSettings(), "0C\r\n");
}

TEST_F(Routing, OpenSaveAndUnhandledKeysDoNothing) {
    WriteSettings("1C\r\n*.TXT\r\n");
    Start();
    // No file dialog, no message: wxTEST_DIALOG fails on any dialog shown.
    for (int id : {ID_FILE_OPEN, ID_FILE_SAVE, ID_EDIT_UNDO, ID_EDIT_CUT, ID_EDIT_COPY,
                   ID_EDIT_PASTE, ID_NEXT_PANE, ID_PREV_PANE}) {
        TestHook noDialog(__FILE__, __LINE__);
        SendCommand(frame(), id);
    }
    EXPECT_EQ(view()->GetSpecBox()->GetValue(), "*.TXT");
    EXPECT_EQ(frame()->GetTitle(), "Trovel 2.0");
}

TEST_F(Routing, AcceleratorsComeBeforeTheComboBox) {
    WriteSettings("1C\r\n*.TXT\r\n");
    Start();
    wxOwnerDrawnComboBox* combo = view()->GetSpecBox();
    frame()->Raise();
    combo->SetFocus();
    combo->SetValue("MEMO.TXT");
    combo->SelectAll();
    Pump();
    SetClipboardText("before");

    wxUIActionSimulator keys;
    keys.Char('c', wxMOD_CONTROL);  // copy: nothing copied
    keys.Char('x', wxMOD_CONTROL);  // cut: nothing cut
    keys.Char(WXK_F6);
    Pump();
    EXPECT_EQ(ClipboardText(), "before");
    EXPECT_EQ(combo->GetValue(), "MEMO.TXT");

    // Ctrl+N: the settings file's history merges back into the list.
    WriteSettings("1C\r\n*.DOC\r\n");
    keys.Char('n', wxMOD_CONTROL);
    PumpUntil([&] { return view()->History().size() == 2; });
    EXPECT_EQ(view()->History(), (std::vector<std::string>{"*.TXT", "*.DOC"}));
    EXPECT_EQ(frame()->GetTitle(), "Trovel 2.0");
}

// F10 opens the menu bar, Right goes to Options, and each item's underlined
// letter picks it, as the menu bar's own letters do.
TEST_F(Routing, MenuItemsAnswerTheirUnderlinedLetters) {
    WriteSettings("1C\r\n");
    Start();
    wxMenuBar* menu = frame()->GetMenuBar();
    for (const auto& [id, letter] : {std::pair{ID_ALWAYS_ON_TOP, 't'},
                                     {ID_SELECT_DRIVES, 's'},
                                     {ID_APP_EXIT, 'x'},
                                     {ID_APP_ABOUT, 'a'}}) {
        EXPECT_EQ(gtkcalls::MenuItemMnemonic(menu->FindItem(id)->GetMenuItem()),
                  static_cast<unsigned>(letter))
            << id;
    }
    frame()->Raise();
    view()->GetSpecBox()->SetFocus();
    Pump();
    bool shown = false;
    wxUIActionSimulator keys;
    wxTEST_DIALOG(
        {
            keys.Char(WXK_F10);
            Pump();
            keys.Char(WXK_RIGHT);
            Pump();
            keys.Char('s');
            PumpUntil([&] { return shown; });
        },
        ExpectDialog<CDrivesDlg>([&](CDrivesDlg*) {
            shown = true;
            return wxID_CANCEL;
        }));
    EXPECT_TRUE(shown);
}

}  // namespace
