// Test fixture for the file finder's windows: a temporary set of DOS drives,
// a start-up directory, HOME of its own, and the application started and ended
// around each test. Modal dialogs are driven with wxTEST_DIALOG.
#pragma once

#include <gtest/gtest.h>
#include <wx/modalhook.h>

class TestHook;
#define wxTEST_DIALOG_HOOK_CLASS TestHook
#include <wx/testing.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "finder/tvapp.h"
#include "testing/temp_tree.h"

/// True when the test process could open a display.
extern bool g_haveDisplay;

/// Makes the program `exec` (run with the file as its one argument) the
/// desktop's default application for `types` (MIME types), in the desktop
/// folders of this test run (the configuration and data folders are the
/// run's own from its start, as the desktop's libraries read them once).
/// `keys` are more lines of the desktop entry ("Terminal=true\n").
void InstallDesktopHandler(const std::string& id, const std::string& exec,
                           const std::vector<std::string>& types, const std::string& keys = "");

/// Reports wxTEST_DIALOG failures (unexpected or missing dialogs) as test failures.
class TestHook : public wxTestingModalHook {
public:
    using wxTestingModalHook::wxTestingModalHook;

protected:
    void ReportFailure(const wxString& msg) override { ADD_FAILURE() << msg.utf8_string(); }
};

/// Expects a modal dialog of type T and runs `act` on it instead of showing it;
/// `act` returns what ShowModal is to return.
template <class T>
class ExpectDialog : public wxExpectModalBase<T, ExpectDialog<T>> {
public:
    explicit ExpectDialog(std::function<int(T*)> act) : act_(std::move(act)) {}

protected:
    int OnInvoked(T* dlg) const override { return act_(dlg); }

private:
    std::function<int(T*)> act_;
};

/// A message box of the program, with what it showed.
struct Shown {
    std::string text;
    std::string caption;
    long style = 0;
    wxColour background;
};
class wxGenericMessageDialog;
/// Puts a text on the clipboard; reads the clipboard's text ("" when none).
void SetClipboardText(const wxString& text);
wxString ClipboardText();
/// Expects one message box; records it into `shown`.
ExpectDialog<wxGenericMessageDialog> ExpectMessage(Shown& shown);

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// Runs start-up with the settings file as it stands; a first run's drive
    /// dialog must be handled by the caller (StartFirstRun).
    void Start();
    /// Start-up without a settings file: the drive dialog comes up and is cancelled.
    void StartFirstRun();
    /// Ends the run: the main window closes and its view writes the settings.
    void Stop();

    /// The settings file of the start-up directory, bytes as on disk.
    void WriteSettings(const std::string& bytes);
    std::string ReadSettings() const;
    bool SettingsExist() const;
    /// A settings file that opens but fails on reading (a link to the start of
    /// this process's memory, which reads as an I/O error).
    void MakeUnreadableSettings();

    /// Creates a file (and its directories) under a drive's folder.
    void MakeFile(const std::string& hostRelative);

    CTvApp& app() { return wxGetApp(); }
    class CDlgView* view();
    class CMainFrame* frame();

    /// Lets pending events run (simulated keys and the like) for a while.
    static void Pump();
    /// Lets events run until `done` holds, for at most two seconds.
    static bool PumpUntil(const std::function<bool()>& done);

    dos::testing::TempTree tree_;
    std::filesystem::path root_ = tree_.Host();  // every folder of the test
    std::filesystem::path startup_;              // C:\WORK, where tv starts
    std::filesystem::path oldCwd_;
    bool started_ = false;
};

/// Test failure messages show window text as text, places and sizes as numbers.
inline void PrintTo(const wxString& s, std::ostream* os) { *os << '"' << s.utf8_string() << '"'; }
inline void PrintTo(const wxPoint& p, std::ostream* os) { *os << p.x << "," << p.y; }
inline void PrintTo(const wxRect& r, std::ostream* os) {
    *os << r.x << "," << r.y << " " << r.width << "x" << r.height;
}
