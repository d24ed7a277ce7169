#include <wx/menu.h>

#include "dlgview.h"
#include "drivesdlg.h"
#include "gui_test.h"
#include "mainfrm.h"

namespace {

using AppStart = GuiTest;

TEST_F(AppStart, FirstRunPlacesWindowOnTopAndAsksForDrives) {
    std::vector<std::string> selected, available;
    wxTEST_DIALOG(Start(), ExpectDialog<CDrivesDlg>([&](CDrivesDlg* dlg) {
                      dlg->OnInitDialog();
                      selected = CDrivesDlg::Entries(dlg->GetSelected());
                      available = CDrivesDlg::Entries(dlg->GetAvailable());
                      return wxID_CANCEL;
                  }));
    ASSERT_NE(frame(), nullptr);
    EXPECT_EQ(frame()->GetPosition(), wxPoint(0, 0));
    EXPECT_EQ(frame()->GetSize(), wxSize(200, 95));
    EXPECT_TRUE(frame()->HasFlag(wxSTAY_ON_TOP));
    EXPECT_EQ(frame()->GetAlwaysOnTopState(), 8);
    EXPECT_EQ(frame()->GetTitle(), "Trovel 2.0");
    EXPECT_EQ(selected, (std::vector<std::string>{"C:"}));
    EXPECT_EQ(available, (std::vector<std::string>{"D:"}));
}

}  // namespace
