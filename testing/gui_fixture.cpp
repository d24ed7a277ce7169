// Test entry: starts the toolkit once for the whole run (when there is a
// display) and provides the fixture of the window tests.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/stopwatch.h>
#include <wx/time.h>
#include <wx/utils.h>
// The generic message box needs the message box base declared first.
#include <wx/generic/msgdlgg.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

#include "finder/core/search.h"
#include "finder/dlgview.h"
#include "finder/drivesdlg.h"
#include "finder/mainfrm.h"
#include "testing/gui_fixture.h"
#include "testing/xserver.h"

wxIMPLEMENT_APP_NO_MAIN(CTvApp);

bool g_haveDisplay = false;

namespace fs = std::filesystem;

ExpectDialog<wxGenericMessageDialog> ExpectMessage(Shown& shown) {
    return ExpectDialog<wxGenericMessageDialog>([&shown](wxGenericMessageDialog* box) {
        shown.text = box->GetMessage().utf8_string();
        shown.caption = box->GetTitle().utf8_string();
        shown.style = box->GetMessageDialogStyle();
        shown.background = box->GetBackgroundColour();
        return wxID_OK;
    });
}

void GuiTest::SetUp() {
    if (!g_haveDisplay) GTEST_SKIP() << "no display: the window tests need X (xvfb-run -a)";
    fs::create_directories(root_ / "c" / "WORK");
    fs::create_directories(root_ / "d");
    fs::create_directories(root_ / "home");
    startup_ = root_ / "c" / "WORK";
    // E: names a folder that does not exist: the probe must leave it out.
    std::string drives = "C=" + (root_ / "c").string() + ";D=" + (root_ / "d").string() +
                         ";E=" + (root_ / "nodisk").string();
    setenv("DOSDRIVES", drives.c_str(), 1);
    setenv("HOME", (root_ / "home").c_str(), 1);
    unsetenv("XDG_CACHE_HOME");  // the listing cache goes to that home too
    oldCwd_ = fs::current_path();
    fs::current_path(startup_);
    // Search state is program-wide: each test starts as a fresh run would.
    g_szFileSpec.clear();
    g_nDirCount = 0;
    g_bDrivesPushed = false;
    g_szDrives.clear();
}

void GuiTest::TearDown() {
    if (!g_haveDisplay) return;
    Stop();
    fs::current_path(oldCwd_);
}

void GuiTest::Start() {
    // tv starts in C:\WORK (a drive probe of an earlier run moved elsewhere).
    fs::current_path(startup_);
    ASSERT_TRUE(app().InitInstance());
    started_ = true;
}

void GuiTest::StartFirstRun() {
    wxTEST_DIALOG(Start(), ExpectDialog<CDrivesDlg>([](CDrivesDlg*) { return wxID_CANCEL; }));
}

void GuiTest::Stop() {
    started_ = false;
    app().ExitInstance();
}

void GuiTest::WriteSettings(const std::string& bytes) {
    std::ofstream(startup_ / "trovel2.sys", std::ios::binary) << bytes;
}

std::string GuiTest::ReadSettings() const {
    std::ifstream in(startup_ / "trovel2.sys", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void GuiTest::MakeUnreadableSettings() {
    fs::remove(startup_ / "trovel2.sys");
    fs::create_symlink("/proc/self/mem", startup_ / "trovel2.sys");
}

bool GuiTest::SettingsExist() const { return fs::exists(startup_ / "trovel2.sys"); }

void GuiTest::MakeFile(const std::string& hostRelative) {
    fs::path p = root_ / hostRelative;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
}

CMainFrame* GuiTest::frame() { return app().GetMainFrame(); }

CDlgView* GuiTest::view() {
    wxDocManager* dm = app().GetDocManager();
    wxDocument* doc = dm ? dm->GetCurrentDocument() : nullptr;
    return doc ? dynamic_cast<CDlgView*>(doc->GetFirstView()) : nullptr;
}

void GuiTest::Pump() {
    for (int i = 0; i < 20; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        wxMilliSleep(10);
    }
}

bool GuiTest::PumpUntil(const std::function<bool()>& done) {
    // A loaded machine (window tests run side by side) delivers simulated
    // keys and clicks late: wait for the outcome, up to ten seconds.
    const wxLongLong deadline = wxGetLocalTimeMillis() + 10000;
    while (wxGetLocalTimeMillis() < deadline) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        if (done()) return true;
        wxMilliSleep(10);
    }
    return false;
}

namespace {

void AssertToFailure(const wxString& file, int line, const wxString& func, const wxString& cond,
                     const wxString& msg) {
    ADD_FAILURE_AT(file.utf8_string().c_str(), line)
        << "wx assertion in " << func.utf8_string() << ": " << cond.utf8_string() << " "
        << msg.utf8_string();
}

}  // namespace

void SetClipboardText(const wxString& text) {
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTheClipboard->SetData(new wxTextDataObject(text));
    wxTheClipboard->Close();
}

wxString ClipboardText() {
    wxString text;
    if (wxTheClipboard->Open()) {
        wxTextDataObject data;
        if (wxTheClipboard->GetData(data)) text = data.GetText();
        wxTheClipboard->Close();
    }
    return text;
}

namespace {

// The desktop's configuration and data folders of this test run, made before
// the toolkit starts and removed at its end: the tests set defaults there,
// and nothing of the user's own desktop counts.
class DesktopFolders {
public:
    DesktopFolders() {
        char tmpl[] = "/tmp/tvdesktopXXXXXX";
        root_ = mkdtemp(tmpl);
        fs::create_directories(root_ / "config");
        fs::create_directories(root_ / "data" / "applications");
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    }
    ~DesktopFolders() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    const fs::path& Root() const { return root_; }

private:
    fs::path root_;
};

DesktopFolders* g_desktopFolders = nullptr;

}  // namespace

void InstallDesktopHandler(const std::string& id, const std::string& exec,
                           const std::vector<std::string>& types, const std::string& keys) {
    ASSERT_NE(g_desktopFolders, nullptr);
    std::string typeList;
    for (const std::string& t : types) typeList += t + ";";
    std::ofstream(g_desktopFolders->Root() / "data" / "applications" / (id + ".desktop"))
        << "[Desktop Entry]\nType=Application\nName=" << id << "\nExec=" << exec
        << " %f\nMimeType=" << typeList << "\nNoDisplay=true\n"
        << keys;
    {
        std::ofstream list(g_desktopFolders->Root() / "config" / "mimeapps.list");
        list << "[Default Applications]\n";
        for (const std::string& t : types) list << t << "=" << id << ".desktop\n";
    }
    // The launcher library notices changed folders in a thread of its own, a
    // moment later: the handler is in place once it is the default.
    auto isDefault = [&] {
        for (const std::string& t : types) {
            GAppInfo* app = g_app_info_get_default_for_type(t.c_str(), FALSE);
            const bool mine = app && id + ".desktop" == g_app_info_get_id(app);
            if (app) g_object_unref(app);
            if (!mine) return false;
        }
        return true;
    };
    wxStopWatch clock;
    while (!isDefault() && clock.Time() < 10000) {
        wxTheApp->Yield(true);
        wxMilliSleep(20);
    }
    ASSERT_TRUE(isDefault()) << id << " is not the default for " << typeList;
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    setenv("LC_ALL", "C.UTF-8", 1);
    // Each test process has an X server of its own, so the window tests run
    // side by side; TROVEL_TEST_DISPLAY=current keeps the display there is
    // (to watch the tests on one's own screen).
    testing_support::PrivateXServer xserver;
    DesktopFolders desktopFolders;
    g_desktopFolders = &desktopFolders;
    if (!GTEST_FLAG_GET(list_tests)) {
        const char* which = std::getenv("TROVEL_TEST_DISPLAY");
        std::string error;
        if ((which == nullptr || std::string_view(which) != "current") && !xserver.Start(error))
            std::fprintf(stderr, "no X server of the test's own (%s): using DISPLAY\n",
                         error.c_str());
        wxApp::SetInstance(new CTvApp);
        wxLog::EnableLogging(false);
        g_haveDisplay = wxEntryStart(argc, argv);
        wxLog::EnableLogging(true);
        if (g_haveDisplay) {
            delete wxLog::SetActiveTarget(new wxLogStderr);
            wxSetAssertHandler(AssertToFailure);
        }
    }
    int status = RUN_ALL_TESTS();
    if (g_haveDisplay) {
        wxTheApp->OnExit();
        wxEntryCleanup();
    }
    return status;
}
