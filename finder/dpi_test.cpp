// The main window at larger font resolutions: its size grows with the font as
// dialog units do, and the menu bar, the field and the button stay whole.
#include <wx/menu.h>

#include <cstdlib>
#include <string>

#include "finder/dlgview.h"
#include "finder/mainfrm.h"
#include "finder/resource.h"
#include "testing/display_fixture.h"
#include "testing/gui_fixture.h"

namespace {

using HighDpi = GuiTest;

// The resolution the display was given (Xft.dpi) by the test that runs this
// one again on a display of its own; 96 otherwise.
int ExpectedDpi() {
    const char* dpi = std::getenv("TV_TEST_DPI");
    return dpi ? std::atoi(dpi) : 96;
}

TEST_F(HighDpi, MainWindowGrowsWithTheFontAndShowsItsControlsWhole) {
    WriteSettings("1C\r\n*.TXT\r\n");
    Start();
    Pump();
    const int dpi = ExpectedDpi();
    EXPECT_EQ(frame()->GetPosition(), wxPoint(0, 0));
    EXPECT_EQ(frame()->GetSize(), wxSize(wxRound(200.0 * dpi / 96), wxRound(95.0 * dpi / 96)))
        << dpi << " dpi";

    wxMenuBar* menu = frame()->GetMenuBar();
    ASSERT_NE(menu, nullptr);
    EXPECT_GE(menu->GetSize().y, menu->GetBestSize().y) << dpi << " dpi";

    const wxRect client(frame()->ClientToScreen(wxPoint(0, 0)), frame()->GetClientSize());
    wxOwnerDrawnComboBox* field = view()->GetSpecBox();
    wxWindow* button = field->GetParent()->FindWindow(IDC_FIND);
    ASSERT_NE(button, nullptr);
    for (wxWindow* control : {static_cast<wxWindow*>(field), button}) {
        EXPECT_TRUE(client.Contains(control->GetScreenRect()))
            << dpi << " dpi: " << control->GetClassInfo()->GetClassName() << " at "
            << testing::PrintToString(control->GetScreenRect()) << " in the client area "
            << testing::PrintToString(client);
    }
    // The drop-down button at the width the combo box draws it when it has
    // the height it asks for: not narrowed to the field's low height, and
    // grown with the font as the field is.
    EXPECT_GE(field->GetButtonSize().x, wxRound(19.0 * dpi / 96)) << dpi << " dpi";
}

// At a resolution on a display of its own: the test above passes, and the
// program starts without a word on standard error, drawn.
class HighDpiDisplay : public GuiTest, public ::testing::WithParamInterface<int> {};

TEST_P(HighDpiDisplay, TheWindowFitsAndTheStartIsSilent) {
    const int dpi = GetParam();
    WriteSettings("1C\r\n");
    PrivateDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    ASSERT_TRUE(display.LoadResources("Xft.dpi: " + std::to_string(dpi)));

    ChildProgram probe({TestProgramPath(), "--gtest_filter=HighDpi.MainWindowGrowsWithTheFont*"},
                       {{"DISPLAY", display.Name()},
                        {"TROVEL_TEST_DISPLAY", "current"},
                        {"TV_TEST_DPI", std::to_string(dpi)}});
    EXPECT_EQ(probe.Wait(50), 0) << probe.Output();

    ChildProgram tv({TV_PROGRAM}, {{"DISPLAY", display.Name()}});
    // Laid out and drawn: what the toolkit says of either is on standard error.
    EXPECT_TRUE(display.WaitForWindow("Trovel 2.0", 20, true));
    tv.Stop();
    EXPECT_EQ(tv.Output(), "");
}

INSTANTIATE_TEST_SUITE_P(Resolutions, HighDpiDisplay, ::testing::Values(96, 144, 192, 288),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "dpi";
                         });

}  // namespace
