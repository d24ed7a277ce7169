#include "finder/resultsmenu.h"

#include <wx/timer.h>
#include <wx/uiaction.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "finder/core/search.h"
#include "finder/launcher.h"
#include "finder/resultsdlg.h"
#include "testing/gui_fixture.h"

namespace {

/// Records what would have been handed to the desktop.
class RecordingLauncher : public CLauncher {
public:
    bool OpenFile(const std::string& hostPath, std::string&, const EndedAtOnce&) override {
        files.push_back(hostPath);
        return true;
    }
    bool OpenFolder(const std::string& hostPath, std::string&, const EndedAtOnce&) override {
        folders.push_back(hostPath);
        return true;
    }
    std::vector<std::string> files, folders;
};

/// Once the context menu is on screen, picks an item with the arrow keys:
/// Up from the menu's start lands on its last item, "Open Containing Folder";
/// one more Up is "Open".
class MenuPicker : public wxTimer {
public:
    MenuPicker(wxWindow* box, int ups) : box_(box), ups_(ups) {
        box_->Bind(wxEVT_MENU_OPEN, &MenuPicker::OnMenuOpen, this);
        Start(50);
    }
    ~MenuPicker() override { box_->Unbind(wxEVT_MENU_OPEN, &MenuPicker::OnMenuOpen, this); }
    void OnMenuOpen(wxMenuEvent& event) {
        opened_ = true;
        event.Skip();
    }
    void Notify() override {
        if (!opened_ || ++ticksOpen_ < 4) return;
        Stop();
        wxUIActionSimulator keys;
        for (int i = 0; i < ups_; ++i) keys.Char(WXK_UP);
        keys.Char(WXK_RETURN);
        done = true;
    }
    bool done = false;

private:
    wxWindow* box_;
    int ups_;
    bool opened_ = false;
    int ticksOpen_ = 0;
};

class ResultsMenu : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        for (const char* f : {"c/A.TXT", "c/my notes/plan b.TXT", "d/X/E.TXT"}) MakeFile(f);
        MakeFile("c/caf\xE9.TXT");
        WriteSettings("1CD\r\n");
        Start();
        SetLauncher(&launcher_);
        g_szFileSpec = "*.TXT";
        dlg_ = new CResultsDlg(nullptr);
        dlg_->Show();  // initialises the dialog: the search runs
        dlg_->Raise();
        Pump();
        box_ = dlg_->GetResultsBox();
    }
    void TearDown() override {
        if (dlg_) dlg_->Destroy();
        SetLauncher(nullptr);
        GuiTest::TearDown();
    }

    /// The row of the results box whose text begins with `prefix`.
    long Row(const wxString& prefix) {
        for (long row = 0; row < box_->GetNumberOfLines(); ++row) {
            if (box_->GetLineText(row).StartsWith(prefix)) return row;
        }
        ADD_FAILURE() << "no line " << prefix.utf8_string();
        return 0;
    }
    std::string Host(const std::string& relative) { return (root_ / relative).string(); }

    /// Opens the menu with the Menu key, the caret on `row`, and picks an item.
    void PickWithKeyboard(long row, int ups) {
        box_->SetFocus();
        box_->SetInsertionPoint(box_->XYToPosition(0, row));
        Pump();
        MenuPicker picker(box_, ups);
        wxUIActionSimulator keys;
        keys.Char(WXK_MENU);
        EXPECT_TRUE(PumpUntil([&] { return picker.done; }));
        Pump();
    }
    /// Right-clicks on the middle of `row` (the caret elsewhere) and picks an item.
    void PickWithMouse(long row, int ups) {
        box_->SetInsertionPoint(0);
        wxPoint at = box_->PositionToCoords(box_->XYToPosition(2, row));
        at.y += box_->GetCharHeight() / 2;
        MenuPicker picker(box_, ups);
        wxUIActionSimulator mouse;
        mouse.MouseMove(box_->ClientToScreen(at));
        Pump();
        mouse.MouseClick(wxMOUSE_BTN_RIGHT);
        EXPECT_TRUE(PumpUntil([&] { return picker.done; }));
        Pump();
    }

    RecordingLauncher launcher_;
    CResultsDlg* dlg_ = nullptr;
    wxTextCtrl* box_ = nullptr;
};

TEST_F(ResultsMenu, OpensTheFileOrItsFolderForTheLineOfTheCaretOrThePointer) {
    PickWithKeyboard(Row("C:\\my notes\\"), 2);
    EXPECT_EQ(launcher_.files, std::vector<std::string>{Host("c/my notes/plan b.TXT")});

    PickWithKeyboard(Row("D:\\X\\E.TXT"), 1);
    EXPECT_EQ(launcher_.folders, std::vector<std::string>{Host("d/X")});

    PickWithMouse(Row("C:\\A.TXT"), 2);
    ASSERT_EQ(launcher_.files.size(), 2u);
    EXPECT_EQ(launcher_.files[1], Host("c/A.TXT"));

    // A name that is not UTF-8 goes back to its own bytes.
    PickWithKeyboard(Row("C:\\caf"), 2);
    ASSERT_EQ(launcher_.files.size(), 3u);
    EXPECT_EQ(launcher_.files[2], Host("c/caf\xE9.TXT"));
}

TEST_F(ResultsMenu, ALineThatNamesNoFileOffersCopyAndSelectAllOnly) {
    // The empty line after the last result: Open and Open Containing Folder
    // are greyed out, so the last item the arrow keys reach is Select All.
    PickWithKeyboard(box_->GetNumberOfLines() - 1, 1);
    EXPECT_TRUE(box_->HasSelection());
    EXPECT_EQ(box_->GetStringSelection(), box_->GetValue());
    EXPECT_TRUE(launcher_.files.empty());
    EXPECT_TRUE(launcher_.folders.empty());
}

TEST_F(ResultsMenu, AFileGoneSinceTheSearchGetsAMessage) {
    std::filesystem::remove(root_ / "c/A.TXT");
    Shown shown;
    wxTEST_DIALOG(PickWithKeyboard(Row("C:\\A.TXT"), 2), ExpectMessage(shown));
    EXPECT_EQ(shown.text,
              "C:\\A.TXT\n\nThis file no longer exists. It may have been moved, renamed or "
              "deleted.");
    EXPECT_EQ(shown.caption, "Trovel 2.0");
    EXPECT_TRUE(shown.style & wxICON_EXCLAMATION);
    EXPECT_TRUE(launcher_.files.empty());

    // Its folder is still there and opens.
    PickWithKeyboard(Row("C:\\A.TXT"), 1);
    EXPECT_EQ(launcher_.folders, std::vector<std::string>{Host("c")});

    std::filesystem::remove_all(root_ / "d/X");
    wxTEST_DIALOG(PickWithKeyboard(Row("D:\\X\\E.TXT"), 1), ExpectMessage(shown));
    EXPECT_EQ(shown.text,
              "D:\\X\\E.TXT\n\nThe folder of this file no longer exists. It may have been "
              "moved, renamed or deleted.");
    EXPECT_EQ(launcher_.folders.size(), 1u);
}

// The desktop's launcher: a recording program, set as the default for text
// files and folders in this run's own desktop folders, gets each file as one
// argument with every byte of its name as stored.
TEST_F(ResultsMenu, TheDesktopsDefaultProgramGetsTheNameExactly) {
    SetLauncher(nullptr);
    const std::string record = (root_ / "opened").string();
    const std::string recorder = (root_ / "recorder").string();
    std::ofstream(recorder) << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" >>'" << record << "'\n";
    std::filesystem::permissions(recorder, std::filesystem::perms::owner_all);
    InstallDesktopHandler("trovel-test-recorder", recorder, {"text/plain", "inode/directory"});

    auto opened = [&] {
        std::ifstream in(record, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const char* const names[] = {"c/my notes/plan b.TXT", "c/50% #1.TXT", "c/caf\xC3\xA9.TXT",
                                 "c/caf\xE9.TXT"};
    std::string want;
    for (const char* name : names) {
        MakeFile(name);
        std::string why;
        // One at a time: the launcher does not wait for the program it starts.
        EXPECT_TRUE(Launcher().OpenFile(Host(name), why, {})) << name << ": " << why;
        want += "1|" + Host(name) + "|";
        EXPECT_TRUE(PumpUntil([&] { return opened() == want; })) << opened();
    }
    std::string why;
    EXPECT_TRUE(Launcher().OpenFolder(Host("c/my notes"), why, {})) << why;
    want += "1|" + Host("c/my notes") + "|";
    EXPECT_TRUE(PumpUntil([&] { return opened() == want; })) << opened();
}

// A file that no program of the desktop takes: the message box says so, with
// the desktop's reason.
TEST_F(ResultsMenu, ALaunchThatFailsShowsTheReason) {
    SetLauncher(nullptr);
    std::ofstream(root_ / "c" / "DATA", std::ios::binary) << std::string("\0\1\2\3\xFE", 5);
    Shown shown;
    wxTEST_DIALOG(OpenResultLine("C:\\DATA", false, dlg_), ExpectMessage(shown));
    EXPECT_EQ(shown.text.rfind("C:\\DATA\n\nNo program could be started to open this file.\n\n", 0),
              0u)
        << shown.text;
    EXPECT_GT(shown.text.size(), std::string("C:\\DATA\n\nNo program could be started to open "
                                             "this file.\n\n")
                                     .size())
        << "no reason given";
    EXPECT_TRUE(shown.style & wxICON_EXCLAMATION);
}

// A launch that starts nothing says so: the desktop's default program for the
// file needs a terminal and there is none, or the program (or the terminal
// emulator that should show it) is started but ends at once with a failure.
TEST_F(ResultsMenu, ALaunchThatStartsNothingSaysSo) {
    SetLauncher(nullptr);
    const std::filesystem::path bin = root_ / "bin";
    std::filesystem::create_directories(bin);
    auto script = [](const std::filesystem::path& path, const std::string& body) {
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    };
    script(root_ / "fails", "exit 3");
    script(root_ / "works", "exit 0");
    const char* const oldPath = std::getenv("PATH");
    const std::string keptPath = oldPath ? oldPath : "";
    struct Case {
        const char* what;
        const char* exec;
        const char* keys;
        const char* terminal;  // a terminal emulator's body, none when null
    } cases[] = {
        {"a terminal program, no terminal emulator", "works", "Terminal=true\n", nullptr},
        {"a terminal program, its terminal emulator fails", "works", "Terminal=true\n", "exit 1"},
        {"a program that fails at once", "fails", "", nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The desktop finds the terminal emulator in PATH, which holds only
        // this test's own folder.
        std::filesystem::remove(bin / "xterm");
        if (c.terminal) script(bin / "xterm", c.terminal);
        setenv("PATH", bin.c_str(), 1);
        const std::string id = "trovel-test-launch" + std::to_string(++n);
        InstallDesktopHandler(id, (root_ / c.exec).string(), {"text/plain"}, c.keys);
        Shown shown;
        wxTEST_DIALOG(
            {
                OpenResultLine("C:\\A.TXT", false, dlg_);
                PumpUntil([&] { return !shown.text.empty(); });
            },
            ExpectMessage(shown));
        setenv("PATH", keptPath.c_str(), 1);
        EXPECT_EQ(
            shown.text.rfind("C:\\A.TXT\n\nNo program could be started to open this file.\n\n", 0),
            0u)
            << c.what << ": " << shown.text;
        EXPECT_TRUE(shown.style & wxICON_EXCLAMATION) << c.what;
    }
}

TEST(FileUri, PercentEncodesAllButUnreservedBytes) {
    struct Case {
        std::string host, uri;
    } cases[] = {
        {"/home/ann/notes.txt", "file:///home/ann/notes.txt"},
        {"/home/ann/my notes/a b.TXT", "file:///home/ann/my%20notes/a%20b.TXT"},
        {"/tmp/caf\xE9.txt", "file:///tmp/caf%E9.txt"},
        {"/tmp/caf\xC3\xA9.txt", "file:///tmp/caf%C3%A9.txt"},
        {"/tmp/50%#?;&$'\"x~_-.", "file:///tmp/50%25%23%3F%3B%26%24%27%22x~_-."},
    };
    for (const Case& k : cases) EXPECT_EQ(FileUri(k.host), k.uri) << k.host;
}

}  // namespace
