#include "finder/drivesdlg.h"

#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/menu.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "dos/dos.h"
#include "finder/core/settings.h"
#include "finder/dlgview.h"
#include "finder/mainfrm.h"
#include "finder/resource.h"
#include "finder/windowtext.h"
#include "testing/gui_fixture.h"
#include "testing/wm_fixture.h"

namespace {

using Items = std::vector<std::string>;

/// Runs the dialog modally for real; `act` runs inside its modal loop.
int RunModal(CDrivesDlg& dlg, std::function<void()> act) {
    wxTheApp->CallAfter([act, &dlg] {
        act();
        if (dlg.IsModal()) dlg.EndModal(wxID_CANCEL);  // an OK that stayed open
    });
    return dlg.ShowModal();
}
void Click(CDrivesDlg& dlg, int id) {
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(dlg.FindWindow(id));
    dlg.ProcessWindowEvent(click);
}
/// A double-click of the mouse as the toolkit reports it: the second press
/// of the button on the list, and while it is handled the list's own
/// double-click.
void DoubleClick(CDrivesDlg& dlg, int id) {
    wxWindow* list = dlg.FindWindow(id);
    wxMouseEvent mouse(wxEVT_LEFT_DOWN);
    mouse.SetEventObject(list);
    list->ProcessWindowEvent(mouse);
    wxCommandEvent dclick(wxEVT_LISTBOX_DCLICK, id);
    dclick.SetEventObject(list);
    list->ProcessWindowEvent(dclick);
}

using DrivesDialog = GuiTest;

TEST_F(DrivesDialog, ProbeFillsAvailableAndKeepsSelectedLettersThatNoLongerExist) {
    WriteSettings("0CE\r\n");
    Start();
    CDrivesDlg dlg(nullptr);
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.m_nAlwaysOnTop, 0);
    EXPECT_EQ(ItemTexts(dlg.GetSelected()), (Items{"C:", "E:"}));
    EXPECT_EQ(ItemTexts(dlg.GetAvailable()), (Items{"D:"}));
    EXPECT_FALSE(dlg.GetHistory()->IsShown());
    // The probe leaves the last drive it could select current.
    EXPECT_EQ(dos::GetDrive(), 4);
    EXPECT_EQ(dlg.GetTitle(), "Select Drives");
    EXPECT_EQ(dlg.GetBackgroundColour(), wxColour(192, 192, 192));
}

TEST_F(DrivesDialog, EmptyFileSelectsNothing) {
    WriteSettings("");
    Start();
    CDrivesDlg dlg(nullptr);
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.m_nAlwaysOnTop, 0);
    EXPECT_EQ(dlg.GetSelected()->GetCount(), 0u);
    EXPECT_EQ(dlg.GetHistory()->GetCount(), 0u);
    EXPECT_EQ(ItemTexts(dlg.GetAvailable()), (Items{"C:", "D:"}));
}

TEST_F(DrivesDialog, MovesKeepBothListsSortedAndUnique) {
    WriteSettings("1\r\n");
    Start();
    CDrivesDlg dlg(nullptr);
    dlg.OnInitDialog();
    ASSERT_EQ(ItemTexts(dlg.GetAvailable()), (Items{"C:", "D:"}));

    DoubleClick(dlg, IDC_AVAILABLE);  // nothing selected: nothing moves
    EXPECT_EQ(dlg.GetSelected()->GetCount(), 0u);

    dlg.GetAvailable()->SetSelection(1);
    DoubleClick(dlg, IDC_AVAILABLE);
    EXPECT_EQ(ItemTexts(dlg.GetSelected()), (Items{"D:"}));
    EXPECT_EQ(ItemTexts(dlg.GetAvailable()), (Items{"C:"}));

    Click(dlg, IDC_SELECT_ALL);
    EXPECT_EQ(ItemTexts(dlg.GetSelected()), (Items{"C:", "D:"}));
    EXPECT_EQ(dlg.GetAvailable()->GetCount(), 0u);

    dlg.GetSelected()->SetSelection(0);
    DoubleClick(dlg, IDC_SELECTED);
    EXPECT_EQ(ItemTexts(dlg.GetAvailable()), (Items{"C:"}));

    Click(dlg, IDC_DELETE_ALL);
    EXPECT_EQ(ItemTexts(dlg.GetAvailable()), (Items{"C:", "D:"}));
    EXPECT_EQ(dlg.GetSelected()->GetCount(), 0u);
}

TEST_F(DrivesDialog, OkWritesLineOneAndTheSortedHistory) {
    struct Case {
        const char* file;
        int button;  // pressed before OK
        const char* written;
    } cases[] = {
        {"7C\r\nb.txt\r\nA.TXT\r\nc.doc\r\n", 0, "7C\r\nA.TXT\r\nb.txt\r\nc.doc\r\n"},
        {"1C\r\n", IDC_SELECT_ALL, "1CD\r\n"},
        {"XD\r\n*.A\r\n", IDC_DELETE_ALL, "0\r\n*.A\r\n"},
    };
    for (const Case& c : cases) {
        WriteSettings(c.file);
        Start();
        CDrivesDlg dlg(nullptr);
        int rc = RunModal(dlg, [&] {
            if (c.button) Click(dlg, c.button);
            Click(dlg, wxID_OK);
        });
        EXPECT_EQ(rc, wxID_OK) << c.file;
        EXPECT_EQ(ReadSettings(), c.written) << c.file;
        Stop();
    }
}

// Enter in a list is the default button, OK: a click only highlights a drive,
// and only a double-click moves one (after which the toolkit highlights the
// next entry, which Enter must leave where it is).
TEST_F(DrivesDialog, EnterInAListConfirmsWithoutMovingTheHighlightedDrive) {
    struct Case {
        const char* file;
        int list;
        bool doubleClick;  // on entry 0 before Enter; a single click otherwise
        const char* written;
    } cases[] = {
        {"1\r\n", IDC_AVAILABLE, false, "1\r\n"},
        {"1CD\r\n", IDC_SELECTED, false, "1CD\r\n"},
        {"1\r\n", IDC_AVAILABLE, true, "1C\r\n"},
    };
    for (const Case& c : cases) {
        WriteSettings(c.file);
        Start();
        CDrivesDlg dlg(nullptr);
        int rc = RunModal(dlg, [&] {
            PumpUntil([&] { return dlg.IsShownOnScreen(); });
            dlg.Raise();
            Pump();
            auto* list = dynamic_cast<wxListBox*>(dlg.FindWindow(c.list));
            ASSERT_NE(list, nullptr);
            // The middle of the list's first entry.
            wxRect r = list->GetScreenRect();
            wxUIActionSimulator sim;
            sim.MouseMove(r.x + r.width / 2, r.y + 8);
            Pump();
            if (c.doubleClick) {
                sim.MouseDblClick();
                PumpUntil([&] { return dlg.GetSelected()->GetCount() == 1; });
            } else {
                sim.MouseClick();
                PumpUntil([&] { return list->GetSelection() == 0; });
            }
            EXPECT_EQ(wxWindow::FindFocus(), list) << c.file;
            sim.Char(WXK_RETURN);
            PumpUntil([&] { return !dlg.IsModal(); });
        });
        EXPECT_EQ(rc, wxID_OK) << c.file;
        EXPECT_EQ(ReadSettings(), c.written) << c.file;
        Stop();
    }
}

// History lines that are not UTF-8 (a stray byte, a Latin-1 name) go through
// the drive dialog's OK and the main window's rewrite at exit byte for byte,
// and the UTF-8 line beside them reads as text.
TEST_F(DrivesDialog, SettingsBytesComeBackUnchanged) {
    const std::string file = "1C\r\n*.\xFF\r\ncaf\xC3\xA9.txt\r\nLatin\xE9.doc\r\n";
    WriteSettings(file);
    Start();
    {
        CDrivesDlg dlg(nullptr);
        int rc = RunModal(dlg, [&] { Click(dlg, wxID_OK); });
        EXPECT_EQ(rc, wxID_OK);
    }
    EXPECT_EQ(ReadSettings(), file);
    EXPECT_EQ(view()->History(), (Items{"*.\xFF", "caf\xC3\xA9.txt", "Latin\xE9.doc"}));
    EXPECT_EQ(view()->GetSpecBox()->GetString(1), wxString::FromUTF8("caf\xC3\xA9.txt"));
    Stop();
    EXPECT_EQ(ReadSettings(), file);
}

TEST_F(DrivesDialog, FirstRunOkWritesTheStartupDrive) {
    Items selected;
    wxTEST_DIALOG(Start(), ExpectDialog<CDrivesDlg>([&](CDrivesDlg* dlg) {
                      dlg->OnInitDialog();
                      wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
                      dlg->OnOK(ok);
                      return wxID_OK;
                  }));
    EXPECT_EQ(ReadSettings(), "1C\r\n");
}

TEST_F(DrivesDialog, CancelWritesNothing) {
    WriteSettings("0C\r\n*.A\r\n");
    Start();
    CDrivesDlg dlg(nullptr);
    int rc = RunModal(dlg, [&] {
        Click(dlg, IDC_SELECT_ALL);
        Click(dlg, wxID_CANCEL);
    });
    EXPECT_EQ(rc, wxID_CANCEL);
    EXPECT_EQ(ReadSettings(), "0C\r\n*.A\r\n");
}

TEST_F(DrivesDialog, OkThatCannotWriteSaysSoAndStaysOpen) {
    WriteSettings("1C\r\n");
    Start();
    CDrivesDlg dlg(nullptr);
    Shown shown;
    bool stillOpen = false;
    int rc = RunModal(dlg, [&] {
        g_szSettingsDir = "\\NOWHERE\\";
        wxTEST_DIALOG(Click(dlg, wxID_OK), ExpectMessage(shown));
        stillOpen = dlg.IsModal();
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(rc, wxID_CANCEL);
    EXPECT_EQ(shown.text, "OnOk File Open Error");
    EXPECT_EQ(shown.caption, "Trovel 2.0");
    EXPECT_TRUE(shown.style & wxICON_EXCLAMATION);
}

TEST_F(DrivesDialog, UnreadableSettingsReportInternalError) {
    WriteSettings("1C\r\n");
    Start();
    MakeUnreadableSettings();
    CDrivesDlg dlg(nullptr);
    Shown shown;
    wxTEST_DIALOG(dlg.OnInitDialog(), ExpectMessage(shown));
    EXPECT_EQ(shown.text, "Internal application error.");
    EXPECT_TRUE(shown.style & wxICON_HAND);
    std::filesystem::remove(startup_ / "trovel2.sys");
}

// The drive dialog under a window manager, where the window manager decides
// what finally shows: the dialog's place, its buttons and its lists.
class DrivesDialogUnderWm : public WmGuiTest {
protected:
    DrivesDialogUnderWm() {
        watch_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            CDrivesDlg* open = nullptr;
            for (wxWindow* w : wxTopLevelWindows) {
                auto* dlg = dynamic_cast<CDrivesDlg*>(w);
                if (dlg && dlg->IsModal()) open = dlg;
            }
            if (!open) return;
            watch_.Stop();
            WaitForX("Select Drives", [](const XWindowInfo& x) { return x.framed; });
            act_(*open);
            if (open->IsModal()) open->EndModal(wxID_CANCEL);
        });
    }
    void TearDown() override {
        watch_.Stop();
        WmGuiTest::TearDown();
    }
    /// Runs `act` on the program's drive dialog once it is open and placed by
    /// the window manager, then cancels the dialog. The dialog is looked for
    /// every 20 ms, whatever event loop runs.
    void WhenOpen(std::function<void(CDrivesDlg&)> act) {
        act_ = std::move(act);
        watch_.Start(20);
    }

private:
    wxTimer watch_;
    std::function<void(CDrivesDlg&)> act_;
};

// From the menu and on the first run alike, the dialog's frame opens at the
// top-left corner of the main window's client area: below its menu bar, never
// over it.
TEST_F(DrivesDialogUnderWm, OpensAtTheMainWindowsClientAreaOnTheFirstRunAsFromTheMenu) {
    for (bool firstRun : {true, false}) {
        if (!firstRun) WriteSettings("1C\r\n");
        XWindowInfo dialog, main;
        wxPoint clientArea;
        int menuBar = 0;
        WhenOpen([&](CDrivesDlg&) {
            main = QueryXWindow("Trovel 2.0");
            dialog = QueryXWindow("Select Drives");
            clientArea = frame()->ClientToScreen(wxPoint(0, 0));
            menuBar = frame()->GetMenuBar()->GetSize().y;
        });
        Start();
        if (!firstRun) {  // the user chooses the command once the window shows
            WaitForX("Trovel 2.0", [](const XWindowInfo& x) { return x.framed; });
            frame()->ProcessCommand(ID_SELECT_DRIVES);
        }
        ASSERT_TRUE(dialog.framed && main.framed) << firstRun;
        EXPECT_EQ(dialog.outer.GetTopLeft(), clientArea) << "first run: " << firstRun;
        EXPECT_EQ(clientArea, main.client.GetTopLeft() + wxPoint(0, menuBar)) << firstRun;
        Stop();
    }
}

/// Where a button's label is drawn, as the screen shows it: the blank
/// columns between the button's border and the first and the last column that
/// holds ink of the label.
struct LabelMargins {
    int left = -1;
    int right = -1;
};
LabelMargins MarginsOfLabel(wxWindow* button) {
    const wxRect r = button->GetScreenRect();
    wxBitmap shot(r.width, r.height);
    {
        wxMemoryDC memory(shot);
        wxScreenDC screen;
        memory.Blit(0, 0, r.width, r.height, &screen, r.x, r.y);
    }
    const wxImage image = shot.ConvertToImage();
    auto level = [&](int x, int y) {
        return image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y);
    };
    // Inside the one-pixel border, away from the rounded corners; the face's
    // colour is the one at the middle of the left side.
    const int face = level(1, r.height / 2);
    int first = -1, last = -1;
    for (int x = 1; x < r.width - 1; ++x) {
        for (int y = 3; y < r.height - 3; ++y) {
            if (std::abs(level(x, y) - face) > 90) {
                if (first < 0) first = x;
                last = x;
                break;
            }
        }
    }
    if (first < 0) return {};
    return {first - 1, r.width - 2 - last};
}

// The narrow buttons give their labels their room: no label touches a side of
// its button ("Cancel" in its 28 dialog units).
TEST_F(DrivesDialogUnderWm, ButtonLabelsKeepClearOfTheButtonsSides) {
    WriteSettings("1C\r\n");
    Start();
    CDrivesDlg dlg(nullptr);
    RunModal(dlg, [&] {
        WaitForX("Select Drives", [](const XWindowInfo& x) { return x.framed; });
        Pump();
        for (int id : {int(wxID_OK), int(wxID_CANCEL), IDC_SELECT_ALL, IDC_DELETE_ALL}) {
            auto* button = dynamic_cast<wxButton*>(dlg.FindWindow(id));
            ASSERT_NE(button, nullptr);
            const wxString label = wxStripMenuCodes(button->GetLabel());
            EXPECT_LE(button->GetTextExtent(label).x + 6, button->GetClientSize().x) << label;
            const LabelMargins margins = MarginsOfLabel(button);
            EXPECT_GE(margins.left, 3) << label;
            EXPECT_GE(margins.right, 3) << label;
        }
    });
}

// With every drive letter in use, the list that receives drives above the
// one it shows brings them into sight: after Select All and Delete All it
// shows its top, A: first; after a double-click, the moved drive.
TEST_F(DrivesDialogUnderWm, ListsShowTheDrivesMovedAboveTheirTop) {
    std::string drives;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        std::filesystem::path folder = root_ / "drives" / std::string(1, letter);
        std::filesystem::create_directories(folder);
        drives += std::string(1, letter) + "=" + folder.string() + ";";
    }
    setenv("DOSDRIVES", drives.c_str(), 1);
    struct Case {
        const char* file;
        int control;  // clicked, or double-clicked on its first entry
        int list;     // the list that receives the drives
        unsigned count;
    } cases[] = {
        {"1C\r\n", IDC_SELECT_ALL, IDC_SELECTED, 26},
        {"1ABDEFGHIJKLMNOPQRSTUVWXYZ\r\n", IDC_DELETE_ALL, IDC_AVAILABLE, 26},
        {"1DEFGHIJKLMNOPQRSTUVWXYZ\r\n", IDC_AVAILABLE, IDC_SELECTED, 24},  // A: moves
    };
    for (const Case& c : cases) {
        WriteSettings(c.file);
        Start();
        CDrivesDlg dlg(nullptr);
        RunModal(dlg, [&] {
            WaitForX("Select Drives", [](const XWindowInfo& x) { return x.framed; });
            auto* to = dynamic_cast<wxListBox*>(dlg.FindWindow(c.list));
            ASSERT_EQ(to->HitTest(wxPoint(4, 4)), 0) << c.file;
            wxWindow* control = dlg.FindWindow(c.control);
            wxUIActionSimulator sim;
            if (c.control == IDC_AVAILABLE) {  // the first entry, double-clicked
                sim.MouseMove(control->GetScreenPosition() + wxPoint(control->GetSize().x / 2, 8));
                Pump();
                sim.MouseDblClick();
            } else {
                sim.MouseMove(control->GetScreenRect().GetPosition() + control->GetSize() / 2);
                Pump();
                sim.MouseClick();
            }
            ASSERT_TRUE(PumpUntil([&] { return to->GetCount() == c.count; })) << c.file;
            Pump();
            EXPECT_EQ(to->GetString(0), "A:") << c.file;
            EXPECT_EQ(to->HitTest(wxPoint(4, 4)), 0) << c.file;  // A: in the first row
        });
        Stop();
    }
}

}  // namespace
