#include "finder/dlgview.h"

#include <wx/uiaction.h>

#include "finder/core/search.h"
#include "finder/core/settings.h"
#include "finder/mainfrm.h"
#include "finder/resource.h"
#include "finder/resultsdlg.h"
#include "testing/gui_fixture.h"
#include "testing/wm_fixture.h"

namespace {

using MainView = GuiTest;
using Items = std::vector<std::string>;

/// Types `text` into the field and runs the search command, expecting the
/// results dialog; returns the list afterwards.
Items FindWith(CDlgView* view, const wxString& text) {
    view->GetSpecBox()->SetValue(text);
    wxCommandEvent click(wxEVT_BUTTON, IDC_FIND);
    wxTEST_DIALOG(view->OnFind(click),
                  ExpectDialog<CResultsDlg>([](CResultsDlg*) { return wxID_OK; }));
    return view->History();
}

TEST_F(MainView, HistoryLoadsUnderThePrefixRule) {
    const std::string hundred = std::string(79, 'H') + std::string(21, 'T');
    WriteSettings("1C\r\nREPORT.TXT\r\nREPORT\r\n*.DOC\r\n*.DO\r\n*.x\r\n*.XLS\r\nmemo\r\n" +
                  hundred + "\r\nlast");
    Start();
    EXPECT_EQ(view()->History(), (Items{"REPORT.TXT", "*.DOC", "*.x", "*.XLS", "memo",
                                        std::string(79, 'H'), std::string(21, 'T'), "last"}));
    EXPECT_EQ(view()->GetSpecBox()->GetValue(), "REPORT.TXT");  // item 0 selected
}

TEST_F(MainView, FirstLineOnlyLeavesListAndFieldEmpty) {
    WriteSettings("1C\r\n");
    Start();
    EXPECT_TRUE(view()->History().empty());
    EXPECT_EQ(view()->GetSpecBox()->GetValue(), "");
}

TEST_F(MainView, SearchPutsNewSpecificationsOnTop) {
    struct Case {
        const char* file;
        const char* typed;
        Items after;
    } cases[] = {
        {"1C\r\nMEMO.TXT\r\n", "MEMO", {"MEMO.TXT"}},
        {"1C\r\nMEMO\r\n", "MEMO.TXT", {"MEMO.TXT", "MEMO"}},
        {"1C\r\nA.DOC\r\nMEMO.TXT\r\n", "memo.txt", {"A.DOC", "MEMO.TXT"}},
        {"1C\r\n", "  ", {"  "}},  // blanks are a specification too
    };
    for (const Case& c : cases) {
        WriteSettings(c.file);
        Start();
        EXPECT_EQ(FindWith(view(), c.typed), c.after) << c.typed;
        EXPECT_EQ(g_szFileSpec, c.typed);
        EXPECT_EQ(view()->GetSpecBox()->GetValue(), c.typed);  // the field keeps its text
        Stop();
    }
}

TEST_F(MainView, EmptySpecificationIsRefusedWithAMessage) {
    WriteSettings("1C\r\n*.TXT\r\n");
    Start();
    view()->GetSpecBox()->SetValue("");
    Shown shown;
    wxCommandEvent click(wxEVT_BUTTON, IDC_FIND);
    wxTEST_DIALOG(view()->OnFind(click), ExpectMessage(shown));
    EXPECT_EQ(shown.text, "Please Enter in File Specs");
    EXPECT_EQ(shown.caption, "Trovel 2.0");
    EXPECT_TRUE(shown.style & wxICON_EXCLAMATION);
    EXPECT_EQ(shown.background, wxColour(192, 192, 192));
    EXPECT_EQ(view()->History(), (Items{"*.TXT"}));
}

TEST_F(MainView, EnterInTheFieldSearches) {
    WriteSettings("1C\r\n");
    Start();
    frame()->Raise();
    view()->GetSpecBox()->SetFocus();
    Pump();
    wxUIActionSimulator keys;
    wxTEST_DIALOG(
        {
            keys.Text("*.TXT");
            keys.Char(WXK_RETURN);
            PumpUntil([&] { return !view()->History().empty(); });
        },
        ExpectDialog<CResultsDlg>([](CResultsDlg*) { return wxID_OK; }));
    EXPECT_EQ(view()->History(), (Items{"*.TXT"}));
}

TEST_F(MainView, FieldTakesAtMost78TypedCharacters) {
    const std::string piece(79, 'P');
    WriteSettings("1C\r\n" + piece + "QQ\r\n");
    Start();
    wxOwnerDrawnComboBox* field = view()->GetSpecBox();
    // The 79-character piece of an over-long line is shown and searched whole.
    EXPECT_EQ(field->GetValue(), piece);
    FindWith(view(), piece);
    EXPECT_EQ(g_szFileSpec, piece);

    field->SetValue(std::string(78, 'A'));
    EXPECT_EQ(field->GetValue().length(), 78u);
    field->SetValue(std::string(79, 'A'));  // refused: the field keeps its text
    EXPECT_EQ(field->GetValue(), std::string(78, 'A'));
}

TEST_F(MainView, AlwaysOnTopTogglesAndClosingStoresIt) {
    WriteSettings("1CD\r\n*.A\r\n*.B\r\n");
    Start();
    frame()->Move(30, 40);
    wxCommandEvent toggle(wxEVT_MENU, ID_ALWAYS_ON_TOP);
    view()->OnAlwaysOnTop(toggle);
    EXPECT_FALSE(frame()->HasFlag(wxSTAY_ON_TOP));
    EXPECT_EQ(frame()->GetAlwaysOnTopState(), 0);
    EXPECT_EQ(frame()->GetRect(), wxRect(30, 40, 200, 90));
    view()->OnAlwaysOnTop(toggle);
    EXPECT_TRUE(frame()->HasFlag(wxSTAY_ON_TOP));
    EXPECT_EQ(frame()->GetAlwaysOnTopState(), 8);
    EXPECT_EQ(frame()->GetRect(), wxRect(30, 40, 200, 90));

    // Closing writes the check mark, keeps the drives and writes the list.
    FindWith(view(), "*.NEW");
    view()->OnAlwaysOnTop(toggle);
    Stop();
    EXPECT_EQ(ReadSettings(), "0CD\r\n*.NEW\r\n*.A\r\n*.B\r\n");
}

using MainViewUnderWm = WmGuiTest;

// Options > Always on Top as the user gives it, under a window manager: the
// check mark, the window's above state and the digit written at exit all
// switch, both ways.
TEST_F(MainViewUnderWm, AlwaysOnTopFromTheMenuSwitchesBothWays) {
    struct Case {
        const char* file;
        bool onTopAfter;
        const char* written;
    } cases[] = {{"1CD\r\n*.A\r\n", false, "0CD\r\n*.A\r\n"},
                 {"0CD\r\n*.A\r\n", true, "1CD\r\n*.A\r\n"}};
    for (const Case& c : cases) {
        WriteSettings(c.file);
        Start();
        XWindowInfo before =
            WaitForX("Trovel 2.0", [&](const XWindowInfo& x) { return x.above != c.onTopAfter; });
        ASSERT_TRUE(before.found) << c.file;
        ASSERT_EQ(before.above, !c.onTopAfter) << c.file;
        // The menu command as the toolkit gives it: the item's mark is flipped
        // first, then the command is sent.
        ASSERT_TRUE(frame()->ProcessCommand(ID_ALWAYS_ON_TOP)) << c.file;
        XWindowInfo after =
            WaitForX("Trovel 2.0", [&](const XWindowInfo& x) { return x.above == c.onTopAfter; });
        EXPECT_EQ(after.above, c.onTopAfter) << c.file;
        EXPECT_EQ(frame()->GetAlwaysOnTopState(), c.onTopAfter ? 8 : 0) << c.file;
        EXPECT_EQ(frame()->HasFlag(wxSTAY_ON_TOP), c.onTopAfter) << c.file;
        Stop();
        EXPECT_EQ(ReadSettings(), c.written);
    }
}

TEST_F(MainView, ClosingCannotWriteSaysNothing) {
    WriteSettings("1C\r\n*.A\r\n");
    Start();
    g_szSettingsDir = "\\NOWHERE\\";  // the settings folder is gone
    EXPECT_EQ(view()->SaveSettings(1), -1);
    TestHook noDialog(__FILE__, __LINE__);
    Stop();
    EXPECT_EQ(ReadSettings(), "1C\r\n*.A\r\n");
}

TEST_F(MainView, ClosingWithUnreadableSettingsReportsInternalError) {
    WriteSettings("1C\r\n");
    Start();
    MakeUnreadableSettings();
    Shown shown;
    wxTEST_DIALOG(Stop(), ExpectMessage(shown));
    EXPECT_EQ(shown.text, "Internal application error.");
    EXPECT_TRUE(shown.style & wxICON_HAND);
}

// The drop-down picks an item as it always did: with the keys (Alt+Down,
// Down, Enter) and with a click on the item.
TEST_F(MainView, TheDropDownPicksWithKeysAndMouse) {
    WriteSettings("1C\r\n*.A\r\n*.B\r\n*.C\r\n");
    Start();
    frame()->Raise();
    wxOwnerDrawnComboBox* field = view()->GetSpecBox();
    field->GetTextCtrl()->SetFocus();
    Pump();
    wxUIActionSimulator input;
    input.Char(WXK_DOWN, wxMOD_ALT);
    ASSERT_TRUE(PumpUntil([&] { return field->IsPopupShown(); }));
    input.Char(WXK_DOWN);
    input.Char(WXK_RETURN);
    EXPECT_TRUE(PumpUntil([&] { return !field->IsPopupShown(); }));
    EXPECT_EQ(field->GetValue(), "*.B");

    field->Popup();
    ASSERT_TRUE(PumpUntil([&] { return field->IsPopupShown(); }));
    auto* list = dynamic_cast<wxVListBoxComboPopup*>(field->GetPopupControl());
    ASSERT_NE(list, nullptr);
    const int height = list->GetLineHeight(0);
    input.MouseMove(list->ClientToScreen(wxPoint(10, 2 * height + height / 2)));
    Pump();
    input.MouseClick();
    EXPECT_TRUE(PumpUntil([&] { return !field->IsPopupShown(); }));
    EXPECT_EQ(field->GetValue(), "*.C");
}

// The window closes (at the end of the session, say) while the history's
// drop-down is open: the drop-down closes with it, and the settings are
// written as ever.
TEST_F(MainView, ClosingWithTheDropDownOpen) {
    WriteSettings("1C\r\n*.A\r\n*.B\r\n");
    Start();
    wxOwnerDrawnComboBox* field = view()->GetSpecBox();
    field->Popup();
    ASSERT_TRUE(PumpUntil([&] { return field->IsPopupShown(); }));
    Stop();
    EXPECT_EQ(ReadSettings(), "1C\r\n*.A\r\n*.B\r\n");
}

TEST_F(MainView, FileNewWithUnreadableSettingsReportsCommandFailed) {
    WriteSettings("1C\r\n*.A\r\n");
    Start();
    MakeUnreadableSettings();
    Shown shown;
    wxCommandEvent fileNew(wxEVT_MENU, ID_FILE_NEW);
    wxTEST_DIALOG(frame()->ProcessWindowEvent(fileNew), ExpectMessage(shown));
    EXPECT_EQ(shown.text, "Command failed.");
    EXPECT_EQ(view()->History(), (Items{"*.A"}));
    std::filesystem::remove(startup_ / "trovel2.sys");
}

}  // namespace
