/*
 * Checks how INSTALL.DAT text becomes option fields and text blocks, and how the one-field prompt
 * edits a value. The loader tests run a table of file contents through load_prod_data and compare
 * the global fields, slots and counts it leaves behind. The prompt tests queue keys first, then
 * call get_field, which consumes them, and inspect the returned value and the recorded screens.
 */
#include "install/instmisc.h"

#include "install/instbox.h"
#include "testing/installer_fixture.h"

namespace install::test {
namespace {

using Lines = std::vector<std::string>;

// One data file and what loading it must leave. The blocks list just the filled slots, so an empty
// list stands for a count of -1.
struct LoadCase {
    const char* name;
    std::string file;
    Lines options;  // tmp_name .. inst_dir
    Lines intro, autox, close;
};

std::string Repeat(char c, size_t n) { return std::string(n, c); }

// Both ends are included: 1 to 15 gives fifteen lines. NumberedLines gives the same texts as they
// look once loaded, without line ends.
std::string Numbered(int from, int to) {
    std::string out;
    for (int i = from; i <= to; ++i) out += "line " + std::to_string(i) + "\r\n";
    return out;
}

Lines NumberedLines(int from, int to) {
    Lines out;
    for (int i = from; i <= to; ++i) out.push_back("line " + std::to_string(i));
    return out;
}

// Seven option lines without the closing separator; a case that goes on to text blocks has to add
// "!~" itself, or its text would be taken as ignored extra options.
const std::string kOptions = "EXAMPLE 1.0\r\nY\r\nY\r\nY\r\nC\r\n\\EXAMPLE\r\nC:\\\r\n";
const Lines kOptionValues = {"EXAMPLE 1.0", "Y", "Y", "Y", "C", "\\EXAMPLE", "C:\\"};

std::vector<LoadCase> LoadCases() {
    const std::string name45 = Repeat('N', 45);
    const std::string dir45 = "\\" + Repeat('D', 44);
    // Read as a piece of 80 and a piece of 20 characters. A line of exactly 80 leaves a lone line
    // feed for the next read, which read_line skips; 160 characters therefore fill two slots, not
    // three.
    const std::string text100 = Repeat('a', 80) + Repeat('b', 20);
    // Strings with an embedded NUL need an explicit length, since a plain literal would end at the
    // first one. The 50 in the NUL case counts the bytes up to and including the line end after
    // "intro" and must change with that text.
    return {
        {"complete example",
         "!# options\r\n" + kOptions +
             "!~\r\nThis installs EXAMPLE 1.0 on your hard disk.\r\n!~\r\n"
             "PATH %PATH%;%DRIVE%%DIRECT%\r\n!~\r\nType EXAMPLE to start the program.\r\n!~\r\n"
             "anything after the third block\r\n",
         kOptionValues,
         {"This installs EXAMPLE 1.0 on your hard disk."},
         {"PATH %PATH%;%DRIVE%%DIRECT%"},
         {"Type EXAMPLE to start the program."}},
        {"seven options and no separator", kOptions, kOptionValues, {}, {}, {}},
        {"three options keep the rest empty, not defaulted",
         "NAME\r\n\r\ny\r\n!~\r\nintro\r\n",
         {"NAME", "Y", "y", "", "", "", ""},
         {"intro"},
         {},
         {}},
        {"empty and blank option lines take their defaults",
         "\r\n   \r\n\r\n \r\n\r\n  \r\n\r\n!~\r\n",
         {"", "Y", "N", "Y", "C", "\\", "C:\\"},
         {},
         {},
         {}},
        {"option lines cut at 40 and at 1 character, extra lines ignored",
         name45 + "\r\nYES\r\nyes\r\nNo\r\nC:\r\n" + dir45 + "\r\n" + dir45 +
             "\r\neighth\r\nninth\r\n!~\r\n",
         {name45.substr(0, 40), "Y", "y", "N", "C", dir45.substr(0, 40), dir45.substr(0, 40)},
         {},
         {},
         {}},
        {"comment and separator markers only at the very start of a line",
         "!#comment\r\n !# not a comment\r\n!#\r\nY\r\n!~ end of options\r\n !~ text\r\n"
         "!# skipped\r\n!~x\r\n!~\r\nclosing\r\n",
         {" !# not a comment", "Y", "", "", "", "", ""},
         {" !~ text"},
         {},
         {"closing"}},
        {"a block of exactly 12 lines",
         kOptions + "!~\r\n" + Numbered(1, 12) + "!~\r\nauto\r\n!~\r\n",
         kOptionValues,
         NumberedLines(1, 12),
         {"auto"},
         {}},
        {"a thirteenth line is lost and the rest moves to the next block",
         kOptions + "!~\r\n" + Numbered(1, 15) + "!~\r\nclosing 1\r\n!~\r\nnot read\r\n",
         kOptionValues,
         NumberedLines(1, 12),
         {"line 14", "line 15"},
         {"closing 1"}},
        {"a 100-character line fills two slots",
         kOptions + "!~\r\n" + text100 + "\r\n!~\r\n",
         kOptionValues,
         {Repeat('a', 80), Repeat('b', 20)},
         {},
         {}},
        {"a line of exactly 80 characters fills one slot",
         kOptions + "!~\r\n" + Repeat('x', 80) + "\r\nnext\r\n" + Repeat('y', 160) + "\r\n!~\r\n",
         kOptionValues,
         {Repeat('x', 80), "next", Repeat('y', 80), Repeat('y', 80)},
         {},
         {}},
        {"trailing tabs stay, trailing blanks go, LF-only lines and Ctrl-Z end",
         "NAME  \nY\n!~\ntabbed\t\t\n   \n!~\nauto  \r\n\x1A!~\nafter the end\n",
         {"NAME", "Y", "", "", "", "", ""},
         {"tabbed\t\t", ""},
         {"auto"},
         {}},
        {"every carriage return is dropped, not only the one before a line feed",
         "CR NAME\r\r\nY\r\r\nY\r\nY\r\nC\r\r\n\\CR\rDIR\r\r\nC:\\\r\n!~\r\r\nin\rtro\r\r\n!~\r\r\n"
         "PATH %DRIVE%%DIRECT%\r\r\n!~\r\n" +
             Repeat('z', 79) + "\r\r\r\r\n!~\r\n",
         {"CR NAME", "Y", "Y", "Y", "C", "\\CRDIR", "C:\\"},
         {"intro"},
         {"PATH %DRIVE%%DIRECT%"},
         {Repeat('z', 79)}},
        {"a line ends at its first NUL",
         std::string("ABC\0DEF\r\nY\r\nY\r\nY\r\nC\r\n\\TRO\0JUNK\r\nC:\\\r\n!~\0x\r\nintro\r\n",
                     50) +
             "!~\r\n" + Repeat('n', 70) + std::string("\0", 1) + Repeat('m', 30) + "\r\n!~\r\n",
         {"ABC", "Y", "Y", "Y", "C", "\\TRO", "C:\\"},
         {"intro"},
         {Repeat('n', 70)},
         {}},
        {"no separator after the introduction",
         kOptions + "!~\r\nintro 1\r\nintro 2\r\n",
         kOptionValues,
         {"intro 1", "intro 2"},
         {},
         {}},
    };
}

class LoadTest : public InstallTest {};

TEST_F(LoadTest, FilesGiveTheirFieldsAndBlocks) {
    for (const LoadCase& c : LoadCases()) {
        SCOPED_TRACE(c.name);
        // load_options assigns just the fields whose lines exist, so without this a short file
        // would show values from the case before.
        reset_install_data();
        WriteHostFile(A() / "INSTALL.DAT", c.file);
        ASSERT_EQ(load_prod_data(), 0);
        EXPECT_EQ((Lines{tmp_name, tmp_useintro, tmp_editautox, tmp_useclose, tmp_dest_drive,
                         tmp_dest_dir, inst_dir}),
                  c.options);
        // The lines are references but the count is a copy, so this table has to be built after
        // the load.
        struct {
            const TextBlock& lines;
            int16_t count;
            const Lines& want;
        } blocks[] = {{intro_lines, intro_count, c.intro},
                      {autox_lines, autox_count, c.autox},
                      {close_lines, close_count, c.close}};
        for (const auto& b : blocks) {
            // The count is the index of the last line: 12 lines give 11, none gives -1. It cannot
            // exceed 11, so passing this check also keeps the iterator range below inside the
            // array.
            ASSERT_EQ(b.count, static_cast<int>(b.want.size()) - 1);
            EXPECT_EQ(Lines(b.lines.begin(), b.lines.begin() + b.want.size()), b.want);
            // Slots past the count must be blank too, because load_edit_lines clears the three
            // blocks before reading.
            for (size_t i = b.want.size(); i < b.lines.size(); ++i) EXPECT_EQ(b.lines[i], "");
        }
    }
}

TEST_F(LoadTest, MissingFileShowsItsErrorBox) {
    // Queued beforehand for the error box; the KeysLeft check shows that it was used up.
    console_.Key(13);
    EXPECT_EQ(load_prod_data(), -1);
    EXPECT_TRUE(console_.EverShown("Error: Unable to open install data file."));
    EXPECT_EQ(console_.KeysLeft(), 0u);
    // The failed open returns before any count is set, so this holds only if the count was -1 when
    // the test began.
    EXPECT_EQ(intro_count, -1);
}

TEST_F(LoadTest, DefaultValuesWithoutAFile) {
    // Stale text and a matching count, to tell what load_default_values clears from what it
    // leaves.
    intro_lines[3] = "old";
    intro_count = 3;
    load_default_values();
    EXPECT_EQ((Lines{tmp_name, tmp_useintro, tmp_editautox, tmp_useclose, tmp_dest_drive,
                     tmp_dest_dir, inst_dir}),
              (Lines{"", "Y", "N", "Y", "C", "\\", "C:\\"}));
    EXPECT_EQ(intro_lines[3], "");
    EXPECT_EQ(intro_count, 3);  // the counts are left alone
}

// ---------------------------------------------------------------------------
// The one-field prompt box

class GetFieldTest : public InstallTest {
protected:
    void SetUp() override {
        InstallTest::SetUp();
        // The prompt opens on top of this box, so MenuLevel has to be back at 0 once get_field has
        // closed its own.
        open_main_box('I');
    }
};

TEST_F(GetFieldTest, EditsInPlaceUpperCased) {
    // The box's interior starts at screen column 9, row 10.
    std::string value = "C:\\AUTOEXEC.BAT";
    // Del turns "C:\\" into ":\\", then the typed d overwrites the colon and is upper-cased,
    // giving "D\\". The blank that padded the shortened field does not come back in the result.
    console_.Ext(83);  // Del at the first position
    console_.Type("d");
    console_.Key(13);
    EXPECT_EQ(get_field(value, 15, "Name of your autoexec.bat file", 9, "Autoexec File", 0), 0);
    EXPECT_EQ(value, "D\\AUTOEXEC.BAT");

    // The first recorded screen still holds the unedited value. Window positions map to the screen
    // by adding 8 to the column and 9 to the row: the field at 9 + 30 + 2 = 41 shows at column 49.
    const conio::ScreenCells& shown = console_.Screens().front();
    EXPECT_EQ(Text(16, 10, 49, shown), "Press <F10> to accept entry, press <ESC> to abort");
    EXPECT_TRUE(console_.EverShown(" Autoexec File "));
    EXPECT_EQ(Text(17, 12, 31, shown), "Name of your autoexec.bat file:") << "label on row 3";
    EXPECT_EQ(Text(49, 12, 15, shown), "C:\\AUTOEXEC.BAT") << "the field two columns on";
    // Light gray background (7) and blue text (1).
    EXPECT_EQ(Attr(49, 12, shown), 0x71);
    EXPECT_EQ(screenlib::MenuLevel, 0) << "the box is closed again";
}

TEST_F(GetFieldTest, EscLeavesTheFieldEmpty) {
    std::string value = "C:\\AUTOEXEC.BAT";
    console_.Type("xy");
    console_.Key(27);
    // The typed text is lost and the old value is not restored, so a caller that wants it back
    // must keep a copy.
    EXPECT_EQ(get_field(value, 15, "Name", 9, "Autoexec File", 0), -1);
    EXPECT_EQ(value, "");
}

TEST_F(GetFieldTest, AutonextEndsAfterOneCharacterAndF1IsNoKeyHere) {
    std::string value = "Y";
    console_.Ext(59);  // F1: ignored by the line editor
    // Fills the single position, and with autonext set that ends the entry; no Enter is queued.
    console_.Type("n");
    EXPECT_EQ(get_field(value, 1, "Question", 6, "Title", 1), 0);
    EXPECT_EQ(value, "N");
    EXPECT_FALSE(console_.EverShown("Install Program Information"));
}

TEST_F(GetFieldTest, TextLongerThanTheFieldIsCutToIt) {
    std::string value = "C:\\A-VERY-LONG-NAME.BAT";
    console_.Key(13);
    // get_field cuts the value to 15 characters before editing starts, so accepting it unchanged
    // still loses "NAME.BAT".
    EXPECT_EQ(get_field(value, 15, "Name", 9, "Title", 0), 0);
    EXPECT_EQ(value, "C:\\A-VERY-LONG-");
}

}  // namespace
}  // namespace install::test
