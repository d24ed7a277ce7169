/*
 * Checks the prefix rule and the sorted insertion on small lists. The slower functions serve as
 * the reference for the faster ones: PrefixSet has to agree with FindPrefix, and SortedList with
 * repeated AddSorted calls. A change to the rule itself therefore shows up in the tests with
 * written-out results, not in these comparisons.
 */
#include "finder/core/listrules.h"

#include <gtest/gtest.h>

namespace listrules {
namespace {

using Items = std::vector<std::string>;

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
    // The empty text matches the first item of a filled list, but an empty list has no item to
    // match.
    EXPECT_EQ(FindPrefix({}, ""), -1);
}

// The prefix set answers exactly what the search through the list answers.
TEST(ListRules, PrefixSetAgreesWithTheListSearch) {
    // The high bytes and "[", which sorts between upper-case and lower-case letters, test that key
    // order and prefix matching still agree outside plain letters.
    const Items items = {"REPORT.TXT", "memo.txt", "MEMO", "*.DOC", "a\xFF\xFEz", "[x]", "ab"};
    const PrefixSet set(items);
    const char* texts[] = {"REPORT",     "report.txt", "MEMO", "memo.txt",    "*.do",
                           "*.DOCX",     "EMO",        "",     "REPORT.TXT2", "A\xFF",
                           "a\xFF\xFEZ", "a\xFE",      "[X",   "[x]]",        "AB",
                           "abc",        "A",          "B",    "\xFF"};
    for (const char* text : texts) {
        EXPECT_EQ(set.HasItemBeginningWith(text), FindPrefix(items, text) >= 0) << text;
    }
    EXPECT_FALSE(PrefixSet().HasItemBeginningWith(""));
    PrefixSet grown;
    grown.Add("*.DOC");
    EXPECT_TRUE(grown.HasItemBeginningWith("*.do"));
    EXPECT_FALSE(grown.HasItemBeginningWith("*.DOCX"));
    // Line by line: a text that an item begins with is left out.
    EXPECT_FALSE(grown.AddUnlessPrefix("*.do"));
    // The rule works one way only: "*.DOCX" is longer than the stored "*.DOC", so no item begins
    // with it.
    EXPECT_TRUE(grown.AddUnlessPrefix("*.DOCX"));
    EXPECT_TRUE(grown.HasItemBeginningWith("*.docx"));
}

TEST(ListRules, AddSortedKeepsCaseBlindOrderAndRefusesPrefixes) {
    Items list;
    for (const char* s : {"c.doc", "b.txt", "A.TXT"}) AddSorted(list, s);
    EXPECT_EQ(list, (Items{"A.TXT", "b.txt", "c.doc"}));

    EXPECT_EQ(AddSorted(list, "B"), -1);  // "b.txt" begins with it
    // "b.txt" at index 1 is shorter and sorts first, so the new text takes index 2.
    EXPECT_EQ(AddSorted(list, "B.TXTX"), 2);
    EXPECT_EQ(list, (Items{"A.TXT", "b.txt", "B.TXTX", "c.doc"}));

    Items drives;
    // "a:" equals "A:" without case, so it is refused and the first spelling stays.
    for (const char* d : {"D:", "A:", "C:", "a:"}) AddSorted(drives, d);
    EXPECT_EQ(drives, (Items{"A:", "C:", "D:"}));
}

// A whole list at once is the list that adding its texts one by one makes.
TEST(ListRules, SortedListIsTheListAddedOneByOne) {
    // In the first case "B", the second "b.txt" and "a" are refused, which leaves "*.*", "A.TXT",
    // "A.TXT2", "b.txt", "B.TXTX", "c.doc".
    const Items cases[] = {
        {"c.doc", "b.txt", "A.TXT", "B", "B.TXTX", "b.txt", "a", "*.*", "A.TXT2"},
        {"x", "X", "x1", "X"},
        {},
    };
    for (const Items& texts : cases) {
        Items oneByOne;
        for (const std::string& t : texts) AddSorted(oneByOne, t);
        EXPECT_EQ(SortedList(texts), oneByOne) << ::testing::PrintToString(texts);
    }
}

}  // namespace
}  // namespace listrules
