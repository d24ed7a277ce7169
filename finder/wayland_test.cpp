// tv on the desktops people run: natively on a Wayland compositor, where the
// desktop decides what stays on top, and on X11 wherever an X server is at
// hand.
#include <wx/menu.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <cstdlib>
#include <string>

#include "finder/dlgview.h"
#include "finder/gtkcalls.h"
#include "finder/mainfrm.h"
#include "finder/resource.h"
#include "finder/resultsdlg.h"
#include "testing/display_fixture.h"
#include "testing/gui_fixture.h"

namespace {

using DesktopSession = GuiTest;

// Presses the search button and closes the results dialog once it is on the
// screen, as a user would; the number of files it showed.
wxString SearchAndCloseResults(CDlgView* view) {
    wxString count;
    wxTimer closer;
    closer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* dlg = dynamic_cast<CResultsDlg*>(w);
            if (dlg && dlg->IsShown() && dlg->IsModal()) {
                count = dlg->GetCountBox()->GetValue();
                dlg->EndModal(wxID_OK);
            }
        }
    });
    closer.Start(100);
    wxCommandEvent click(wxEVT_BUTTON, IDC_FIND);
    view->OnFind(click);
    return count;
}

// On the display the tests run on, and again natively on a Wayland compositor
// (TV_TEST_WAYLAND set) by the test after it: start, search, show the results
// and end. Natively on Wayland no window can ask to stay on top: the menu item
// is greyed with the stored state, and the digit is written back as read.
TEST_F(DesktopSession, StartSearchAndEndAsTheDesktopAllows) {
    const bool wayland = std::getenv("TV_TEST_WAYLAND") != nullptr;
    MakeFile("c/NOTES.TXT");
    WriteSettings("7C\r\n*.TXT\r\n");
    Start();
    ASSERT_EQ(wxGetDisplayInfo().type == wxDisplayWayland, wayland);
    EXPECT_EQ(frame()->CanStayOnTop(), !wayland);
    wxMenuBar* menu = frame()->GetMenuBar();
    EXPECT_TRUE(menu->IsChecked(ID_ALWAYS_ON_TOP));  // 7 is on
    EXPECT_EQ(menu->IsEnabled(ID_ALWAYS_ON_TOP), !wayland);
    EXPECT_EQ(
        menu->GetHelpString(ID_ALWAYS_ON_TOP),
        wayland ? "The desktop decides which windows stay on top" : "Toggle Screen Always on Top");

    EXPECT_EQ(SearchAndCloseResults(view()), "1");
    // Typing goes to the field again once the results dialog has closed: the
    // field has the keyboard focus of the active window.
    GtkWidget* field = view()->GetSpecBox()->GetTextCtrl()->GetConnectWidget();
    EXPECT_TRUE(PumpUntil([&] { return gtkcalls::HasFocus(field); }))
        << "main window active: " << frame()->IsActive();
    Stop();
    EXPECT_EQ(ReadSettings(), wayland ? "7C\r\n*.TXT\r\n" : "1C\r\n*.TXT\r\n");
}

// On the display the tests run on (no window manager: the X server stacks the
// window as it asks), and again by the test after it under a window manager
// that does not keep windows above others (TV_TEST_NO_ABOVE set): there the
// item is greyed with the stored state, says why to the pointer and to a
// screen reader, and the digit is written back as read.
TEST_F(DesktopSession, AlwaysOnTopOfferedWhereTheWindowManagerKeepsItAbove) {
    const bool keepsAbove = std::getenv("TV_TEST_NO_ABOVE") == nullptr;
    WriteSettings("7C\r\n");
    Start();
    EXPECT_EQ(frame()->CanStayOnTop(), keepsAbove);
    wxMenuBar* menu = frame()->GetMenuBar();
    EXPECT_TRUE(menu->IsChecked(ID_ALWAYS_ON_TOP));
    EXPECT_EQ(menu->IsEnabled(ID_ALWAYS_ON_TOP), keepsAbove);
    EXPECT_EQ(gtkcalls::AccessibleDescription(menu->FindItem(ID_ALWAYS_ON_TOP)->GetMenuItem()),
              keepsAbove ? "" : "The desktop decides which windows stay on top");
    wxCommandEvent toggle(wxEVT_MENU, ID_ALWAYS_ON_TOP);
    frame()->ProcessWindowEvent(toggle);
    EXPECT_EQ(menu->IsChecked(ID_ALWAYS_ON_TOP), !keepsAbove);
    Stop();
    EXPECT_EQ(ReadSettings(), keepsAbove ? "0C\r\n" : "7C\r\n");
}

TEST_F(DesktopSession, AlwaysOnTopGreyedUnderAWindowManagerWithoutIt) {
    PrivateDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    ASSERT_TRUE(display.AnnounceWindowManager());  // no _NET_WM_STATE_ABOVE
    ChildProgram probe(
        {TestProgramPath(), "--gtest_filter=DesktopSession.AlwaysOnTopOfferedWhere*"},
        {{"DISPLAY", display.Name()},
         {"TROVEL_TEST_DISPLAY", "current"},
         {"TV_TEST_NO_ABOVE", "1"}});
    EXPECT_EQ(probe.Wait(60), 0) << probe.Output();
}

TEST_F(DesktopSession, NativelyOnAWaylandCompositor) {
    PrivateCompositor compositor;
    ASSERT_TRUE(compositor.Running()) << "weston did not start";
    auto env = compositor.ClientEnvironment();
    env["TV_TEST_WAYLAND"] = "1";
    env["TROVEL_TEST_DISPLAY"] = "current";  // no X server: the compositor alone
    ChildProgram probe(
        {TestProgramPath(), "--gtest_filter=DesktopSession.StartSearchAndEndAsTheDesktopAllows"},
        env);
    EXPECT_EQ(probe.Wait(60), 0) << probe.Output();
    EXPECT_EQ(probe.Errors(), "");
}

// A Wayland session with XWayland: both WAYLAND_DISPLAY and DISPLAY are set,
// and the program shows its window on the X server.
TEST_F(DesktopSession, OnX11WhereDisplayIsSetAndNoBackEndChosen) {
    PrivateCompositor compositor;
    ASSERT_TRUE(compositor.Running()) << "weston did not start";
    PrivateDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    WriteSettings("1C\r\n");
    auto env = compositor.ClientEnvironment();
    env["DISPLAY"] = display.Name();
    ChildProgram tv({TV_PROGRAM}, env);
    EXPECT_TRUE(display.WaitForWindow("Trovel 2.0", 20)) << tv.Output();
    tv.Stop();
    EXPECT_EQ(tv.Errors(), "");
}

// A compositor without a pointer or keyboard (a headless one): the toolkit's
// dialogs cannot run there, and tv says so in one line instead of crashing in
// its first run's drive dialog.
TEST_F(DesktopSession, WithoutAnInputSeatTheStartIsRefusedWithALine) {
    PrivateCompositor compositor(PrivateCompositor::Input::kNoSeat);
    ASSERT_TRUE(compositor.Running()) << "weston did not start";
    ChildProgram tv({TV_PROGRAM}, compositor.ClientEnvironment());
    EXPECT_EQ(tv.Wait(20), 1) << tv.Output();
    EXPECT_NE(tv.Errors().find("tv: the display offers no pointer"), std::string::npos)
        << tv.Errors();
}

}  // namespace
