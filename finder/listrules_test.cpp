/*
 * Table-driven checks of the list rules, calling the functions directly with literal strings and
 * needing no window or settings file. The expectations pin the edge cases the callers meet: empty
 * lists and texts, lines without a line feed, a first character that is no digit, and entries
 * differing only in case.
 */
#include "listrules.h"

#include <gtest/gtest.h>

namespace listrules {
namespace {

using Items = std::vector<std::string>;

// "memo.txt" and "MEMO" both begin with "MEMO", so index 1 shows that the first match wins, not
// the exact one. "EMO" shows that a match inside an item does not count.
TEST(ListRules, FindPrefixIgnoresCaseAndTakesTheFirstMatch) {
    const Items items = {"REPORT.TXT", "memo.txt", "MEMO", "*.DOC"};
    struct Case {
        const char* text;
        int index;
    } cases[] = {
        {"REPORT", 0},  {"report.txt", 0}, {"MEMO", 1}, {"memo.txt", 1},     {"*.do", 3},
        {"*.DOCX", -1}, {"EMO", -1},       {"", 0},     {"REPORT.TXT2", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(FindPrefix(items, c.text), c.index) << c.text;
    // An empty text matches any item, but here there is none to match.
    EXPECT_EQ(FindPrefix({}, ""), -1);
}

TEST(ListRules, AddSortedKeepsCaseBlindOrderAndRefusesPrefixes) {
    Items list;
    // Each text sorts before those already there, so every insertion lands at index 0.
    for (const char* s : {"c.doc", "b.txt", "A.TXT"}) AddSorted(list, s);
    EXPECT_EQ(list, (Items{"A.TXT", "b.txt", "c.doc"}));

    EXPECT_EQ(AddSorted(list, "B"), -1);  // "b.txt" begins with it
    // "b.txt" is too short to begin with this text, so it is accepted; equal over five characters,
    // the shorter item stays first.
    EXPECT_EQ(AddSorted(list, "B.TXTX"), 2);
    EXPECT_EQ(list, (Items{"A.TXT", "b.txt", "B.TXTX", "c.doc"}));

    Items drives;
    // "a:" is refused because "A:" already begins with it when case is ignored.
    for (const char* d : {"D:", "A:", "C:", "a:"}) AddSorted(drives, d);
    EXPECT_EQ(drives, (Items{"A:", "C:", "D:"}));
}

TEST(ListRules, LineOneParts) {
    struct Case {
        const char* line;
        int digit;
        Items drives;
    } cases[] = {
        {"1ACD\n", 1, {"A:", "C:", "D:"}},
        {"0\n", 0, {}},
        {"7c\n", 7, {"c:"}},
        {"XAB\n", 0, {"A:", "B:"}},
        {"1AB", 1, {"A:", "B:"}},  // no line feed: up to the end
        {"", 0, {}},
    };
    // The drive letters keep their case, and "X" counts as digit 0 yet is still skipped as the
    // first character.
    for (const Case& c : cases) {
        EXPECT_EQ(DigitValue(c.line), c.digit) << c.line;
        EXPECT_EQ(DriveEntriesOfLine(c.line), c.drives) << c.line;
    }
    EXPECT_EQ(StripLineEnd("*.TXT\n"), "*.TXT");
    EXPECT_EQ(StripLineEnd("*.TXT"), "*.TXT");
    EXPECT_EQ(DriveEntry(1), "A:");
    EXPECT_EQ(DriveEntry(26), "Z:");
}

TEST(ListRules, DriveLineWritesDigitThenLetters) {
    EXPECT_EQ(DriveLine(1, {"A:", "D:"}), "1AD\n");
    // The value is written as given, not reduced to 0 or 1.
    EXPECT_EQ(DriveLine(7, {}), "7\n");
    EXPECT_EQ(DriveLine(0, {"C:"}), "0C\n");
}

TEST(ListRules, ClosingFirstLine) {
    using S = FirstLineSource;
    struct Case {
        S source;
        const char* read;
        const char* drive;
        bool onTop;
        const char* expected;
    } cases[] = {
        {S::kNoFile, "", "C:", true, "1C\n"},
        {S::kNoFile, "", "C:", false, "0C\n"},
        {S::kNoFile, "", "", false, "0\n"},  // settings path never resolved
        {S::kEmptyFile, "", "C:", false, "0\n"},
        {S::kRead, "7AD\n", "C:", false, "0AD\n"},
        {S::kRead, "XAD\n", "C:", true, "1AD\n"},
        {S::kRead, "0AD", "C:", true, "1AD\n"},  // line without its line feed
        {S::kRead, "\n", "C:", true, "1\n"},     // an empty line 1 gets its digit
    };
    // Only the first character follows `onTop`: "7AD\n" becomes "0AD\n" with its drives kept. The
    // drive argument matters for kNoFile alone, so "C:" leaves no trace in the other rows.
    for (const Case& c : cases) {
        EXPECT_EQ(ClosingFirstLine(c.source, c.read, c.drive, c.onTop), c.expected)
            << "read '" << c.read << "' drive '" << c.drive << "'";
    }
}

}  // namespace
}  // namespace listrules
