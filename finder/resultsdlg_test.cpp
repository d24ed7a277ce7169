#include "finder/resultsdlg.h"

#include <wx/dataobj.h>
#include <wx/uiaction.h>

#include "finder/core/search.h"
#include "finder/dlgview.h"
#include "finder/resource.h"
#include "finder/windowtext.h"
#include "testing/gui_fixture.h"

namespace {

struct Outcome {
    wxString results, count, drives;
};

class ResultsDialog : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        for (const char* f : {"c/A.TXT", "c/SUB/B.TXT", "c/SUB/DEEP/C.TXT", "c/SUB/NOTE.DOC",
                              "c/.HIDDEN.TXT", "d/D.TXT", "d/X/E.TXT"})
            MakeFile(f);
        WriteSettings("1CD\r\n");
        Start();
    }

    /// Runs the search command with `spec` and returns what the dialog showed.
    Outcome Search(const wxString& spec) {
        Outcome out;
        view()->GetSpecBox()->SetValue(spec);
        wxCommandEvent click(wxEVT_BUTTON, IDC_FIND);
        wxTEST_DIALOG(view()->OnFind(click), ExpectDialog<CResultsDlg>([&](CResultsDlg* dlg) {
                          dlg->OnInitDialog();
                          out = {dlg->GetResultsBox()->GetValue(), dlg->GetCountBox()->GetValue(),
                                 dlg->GetDrivesBox()->GetValue()};
                          return wxID_OK;
                      }));
        return out;
    }
};

const char kAllText[] =
    "D:\\D.TXT\r\nD:\\X\\E.TXT\r\nC:\\A.TXT\r\nC:\\SUB\\B.TXT\r\nC:\\SUB\\DEEP\\C.TXT\r\n";

TEST_F(ResultsDialog, ShowsMatchesCountAndDrives) {
    Outcome out = Search("*.TXT");
    EXPECT_EQ(out.results, kAllText);
    EXPECT_EQ(out.count, "5");
    EXPECT_EQ(out.drives, "C D ");

    // A second search in the same run shows only its own results.
    out = Search("*.DOC");
    EXPECT_EQ(out.results, "C:\\SUB\\NOTE.DOC\r\n");
    EXPECT_EQ(out.count, "1");
}

// The count box shows every digit of the number from where the dialog opens,
// up to seven digits: the box is as wide as its text needs, and stays clear of
// the Copy button.
TEST_F(ResultsDialog, CountBoxShowsLargeCountsWhole) {
    for (int i = 0; i < 10000; ++i) MakeFile("d/MANY/F" + std::to_string(i) + ".LOG");
    wxString count;
    wxRect box, copy;
    int need10000 = 0, need7 = 0;
    view()->GetSpecBox()->SetValue("*.LOG");
    wxCommandEvent click(wxEVT_BUTTON, IDC_FIND);
    wxTEST_DIALOG(view()->OnFind(click), ExpectDialog<CResultsDlg>([&](CResultsDlg* dlg) {
                      dlg->OnInitDialog();
                      wxTextCtrl* box110 = dlg->GetCountBox();
                      count = box110->GetValue();
                      box = box110->GetRect();
                      copy = dlg->FindWindow(IDC_COPY)->GetRect();
                      need10000 = box110->GetSizeFromTextSize(box110->GetTextExtent(count)).x;
                      need7 = box110->GetSizeFromTextSize(box110->GetTextExtent("9999999")).x;
                      return wxID_OK;
                  }));
    EXPECT_EQ(count, "10000");
    EXPECT_GE(box.width, need10000);
    EXPECT_GE(box.width, need7);
    EXPECT_LE(box.GetRight(), copy.GetLeft());
}

// A name that is not UTF-8 in the same batch leaves the other names as they
// are, and its own bytes come back from the box unchanged; a surrogate's
// bytes too, which cost the box the whole batch once.
TEST_F(ResultsDialog, NameThatIsNotUtf8LeavesItsNeighboursAlone) {
    MakeFile("c/MIX/caf\xC3\xA9.txt");
    MakeFile(
        "c/MIX/b\xFF"
        "d.txt");
    MakeFile("c/MIX/Latin\xE9.txt");
    MakeFile("c/MIX/Half\xED\xA0\x80.txt");
    Outcome out = Search("*.txt");
    EXPECT_NE(out.results.find(wxString::FromUTF8("C:\\MIX\\caf\xC3\xA9.txt\r\n")), wxString::npos)
        << out.results;
    const std::string bytes = FromWx(out.results);
    EXPECT_NE(bytes.find("C:\\MIX\\b\xFF"
                         "d.txt\r\n"),
              std::string::npos);
    EXPECT_NE(bytes.find("C:\\MIX\\Latin\xE9.txt\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("C:\\MIX\\caf\xC3\xA9.txt\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("C:\\MIX\\Half\xED\xA0\x80.txt\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("C:\\A.TXT\r\n"), std::string::npos);
    EXPECT_EQ(out.count, "9");
}

TEST_F(ResultsDialog, NoMatch) {
    Outcome out = Search("*.XYZ");
    EXPECT_EQ(out.results, "No Files Found");
    EXPECT_EQ(out.count, "0");
    EXPECT_EQ(out.drives, "C D ");
}

TEST_F(ResultsDialog, LooksLikeItsTemplate) {
    g_szFileSpec = "*.TXT";
    CResultsDlg dlg(nullptr);
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.GetTitle(), "Trovel 2.0");
    EXPECT_FALSE(dlg.HasFlag(wxSYSTEM_MENU));
    EXPECT_TRUE(dlg.HasFlag(wxRESIZE_BORDER));
    EXPECT_EQ(dlg.GetBackgroundColour(), wxColour(192, 192, 192));
    EXPECT_TRUE(dlg.GetCountBox()->HasFlag(wxTE_READONLY));
    EXPECT_FALSE(dlg.GetResultsBox()->HasFlag(wxTE_READONLY));
    EXPECT_EQ(dlg.GetResultsBox()->GetSize(), dlg.ConvertDialogToPixels(wxSize(204, 162)));
    // Caret after the last line, nothing selected.
    EXPECT_EQ(dlg.GetResultsBox()->GetInsertionPoint(), dlg.GetResultsBox()->GetLastPosition());
    EXPECT_FALSE(dlg.GetResultsBox()->HasSelection());

    // Resizing leaves the controls as they are.
    wxSize box = dlg.GetResultsBox()->GetSize();
    dlg.SetSize(dlg.GetSize() + wxSize(200, 200));
    dlg.SendSizeEvent();
    EXPECT_EQ(dlg.GetResultsBox()->GetSize(), box);
}

TEST_F(ResultsDialog, CopyCopiesExactlyTheSelection) {
    g_szFileSpec = "*.TXT";
    CResultsDlg dlg(nullptr);
    dlg.Show();  // initialises the dialog: the search runs
    dlg.Raise();
    Pump();
    wxCommandEvent copy(wxEVT_BUTTON, IDC_COPY);

    // Nothing selected: the clipboard stays as it was.
    SetClipboardText("before");
    dlg.ProcessWindowEvent(copy);
    EXPECT_EQ(ClipboardText(), "before");

    // Two lines selected (from the start of the second to the start of the fourth).
    wxString all = dlg.GetResultsBox()->GetValue();
    long from = all.find("D:\\X");
    long to = all.find("C:\\SUB\\B");
    dlg.GetResultsBox()->SetSelection(from, to);
    dlg.ProcessWindowEvent(copy);
    EXPECT_EQ(ClipboardText(), "D:\\X\\E.TXT\r\nC:\\A.TXT\r\n");

    // Tab from OK into the results box selects all of it; Copy copies it whole.
    dlg.GetResultsBox()->SetSelection(0, 0);
    dlg.FindWindow(wxID_OK)->SetFocus();
    Pump();
    wxUIActionSimulator keys;
    keys.Char(WXK_TAB);
    EXPECT_TRUE(PumpUntil([&] { return dlg.GetResultsBox()->HasSelection(); }));
    EXPECT_EQ(wxWindow::FindFocus(), dlg.GetResultsBox());
    dlg.ProcessWindowEvent(copy);
    EXPECT_EQ(ClipboardText(), kAllText);
    dlg.Hide();
}

// Past its limit of lines, or of bytes, the box shows the first lines found
// and a last line that says how many there are and how to list them all; the
// count counts every file.
TEST_F(ResultsDialog, ShowsTheFirstLinesUpToItsLimit) {
    const wxString lines[] = {"D:\\D.TXT\r\n", "D:\\X\\E.TXT\r\n", "C:\\A.TXT\r\n"};
    const wxString note =
        "Only the first %d of the 5 files found are shown here. tvfind lists them all: tvfind "
        "--drives CD '*.TXT'";
    const size_t three = (lines[0] + lines[1] + lines[2]).size();
    struct Case {
        size_t lines, bytes;
        wxString shown;
    } cases[] = {
        {2, CResultsDlg::kMaxResultBytes, lines[0] + lines[1] + wxString::Format(note, 2)},
        {100, three + 1, lines[0] + lines[1] + lines[2] + wxString::Format(note, 3)},
        {100, three, lines[0] + lines[1] + lines[2] + wxString::Format(note, 3)},
        {5, CResultsDlg::kMaxResultBytes, kAllText},  // all of them fit: no note
    };
    for (const Case& c : cases) {
        g_szFileSpec = "*.TXT";
        CResultsDlg dlg(nullptr);
        dlg.SetResultsLimit(c.lines, c.bytes);
        dlg.OnInitDialog();
        EXPECT_EQ(dlg.GetResultsBox()->GetValue(), c.shown)
            << c.lines << " lines, " << c.bytes << " bytes";
        EXPECT_EQ(dlg.GetCountBox()->GetValue(), "5");
        EXPECT_EQ(dlg.GetDrivesBox()->GetValue(), "C D ");
    }
}

// The note names a command that a shell gives tvfind as it stands.
TEST_F(ResultsDialog, TheNoteQuotesTheSpecificationForTheShell) {
    MakeFile("c/IT'S.TXT");
    MakeFile("c/-DASH.TXT");
    struct Case {
        const char* spec;
        const char* command;
    } cases[] = {
        {"IT'S.*", "tvfind --drives CD 'IT'\\''S.*'"},
        {"-DASH.TXT", "tvfind --drives CD -- -DASH.TXT"},
    };
    for (const Case& c : cases) {
        g_szFileSpec = c.spec;
        CResultsDlg dlg(nullptr);
        dlg.SetResultsLimit(0, CResultsDlg::kMaxResultBytes);
        dlg.OnInitDialog();
        EXPECT_TRUE(dlg.GetResultsBox()->GetValue().EndsWith(c.command))
            << dlg.GetResultsBox()->GetValue();
        EXPECT_EQ(dlg.GetCountBox()->GetValue(), "1") << c.spec;
    }
}

// Tab into a box that left lines out, then Copy: the clipboard holds the
// whole box, its last line included.
TEST_F(ResultsDialog, CopyCopiesTheWholeBoxPastItsLimit) {
    g_szFileSpec = "*.TXT";
    CResultsDlg dlg(nullptr);
    dlg.SetResultsLimit(1, CResultsDlg::kMaxResultBytes);
    dlg.Show();
    dlg.Raise();
    Pump();
    dlg.FindWindow(wxID_OK)->SetFocus();
    Pump();
    wxUIActionSimulator keys;
    keys.Char(WXK_TAB);
    EXPECT_TRUE(PumpUntil([&] { return dlg.GetResultsBox()->HasSelection(); }));
    wxCommandEvent copy(wxEVT_BUTTON, IDC_COPY);
    dlg.ProcessWindowEvent(copy);
    EXPECT_EQ(ClipboardText(),
              "D:\\D.TXT\r\nOnly the first 1 of the 5 files found are shown here. tvfind lists "
              "them all: tvfind --drives CD '*.TXT'");
    dlg.Hide();
}

}  // namespace
