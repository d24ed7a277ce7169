#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dos/dos.h"

namespace dos {
namespace {

struct MatchCase {
    const char* pattern;
    const char* name;
    bool match;
};

TEST(Wildcard, MatchesTheLongNameRules) {
    const MatchCase cases[] = {
        {"*", "notes.txt", true},
        {"*", ".profile", true},
        {"*.*", "README", true},
        {"*.*", "a.b.c", true},
        {"*.", "README", true},
        {"*.", "notes.txt", false},
        {"*.", "a.", true},  // a name ending in a dot has nothing after its last dot
        {"*.", "three.", true},
        {"*.", "a.b.", true},
        {"*.", ".profile", false},
        {"*.*.", "notes.txt", true},  // "*.*" with trailing dots is still every name
        {"*.*.", "README", true},
        {"*.*..", "a.b.c", true},
        {"*.TXT", "notes.txt", true},
        {"*.TXT", "a.b.TXT", true},
        {"*.TXT", "a.txtx", false},
        {"*.TXT", "txt", false},
        {"*.TXT", ".txt", true},
        {"*.TXT", "a.txt.", false},
        {"*.gz", "x.tar.gz", true},
        {"*.tar", "x.tar.gz", false},
        {"*.tar.gz", "x.TAR.gz", true},
        {"README.*", "README", true},
        {"README.*", "README.md", true},
        {"README.*", "READMEX", false},
        {"FILE?.TXT", "FILE.TXT", true},
        {"FILE?.TXT", "FILE1.TXT", true},
        {"FILE?.TXT", "FILE12.TXT", false},
        {"*report*", "Q3-report.pdf", true},
        {"*report*", "Q3-repo.pdf", false},
        {"abc.", "abc", true},
        {"abc.", "abc.d", false},
        {"abc", "abcd", false},
        {"?", "a", true},
        {"?", "ab", false},
        {"??.c", "a.c", true},  // ? matches nothing before the dot
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"EDIT.COM", "edit.com", true},
        {"my file.txt", "MY FILE.TXT", true},
        {"", "a", false},
        // A DOS_STAR that begins after the name's last dot is any run.
        {"*.*.*", "a.a", true},
        {"*.*.*", " .a", true},
        {"*.*.*", "a.b.c", true},
        {"*.*.*", "abc", true},
        {"* .*.", " .a", true},
        {"* .*.", "x .a", true},
        {"* .*.", " a", false},
        {"x.*.", "x.a", true},
        {"x.*.", "x.a.b", false},  // the run from before the last dot stops at it
        {"*.*.x", "a.b.x", true},
        {"*.*.x", "a.b", false},
    };
    for (const MatchCase& c : cases) {
        EXPECT_EQ(Wildcard(c.pattern).Match(c.name), c.match)
            << "pattern \"" << c.pattern << "\" name \"" << c.name << "\"";
    }
}

TEST(Wildcard, CountsAUtf8SequenceAsOneCharacterAndIgnoresOnlyAsciiCase) {
    const MatchCase cases[] = {
        {"?.txt", "\xC3\xA9.txt", true},  // é is one character
        {"?.txt", "\xC3\xA9\xC3\xA9.txt", false},
        {"\xC3\xA9*", "\xC3\xA9t\xC3\xA9", true},
        {"\xC3\x89*", "\xC3\xA9t\xC3\xA9", false},  // É is not é: only ASCII folds
        {"?.txt", "\xFF.txt", true},                // a stray byte is one character
        {"*", "\xC3", true},                        // a cut sequence
        {"?\xC3", "a\xC3", true},
    };
    for (const MatchCase& c : cases) {
        EXPECT_EQ(Wildcard(c.pattern).Match(c.name), c.match)
            << "pattern \"" << c.pattern << "\" name \"" << c.name << "\"";
    }
}

TEST(Wildcard, LongPatternsAndNamesStayQuick) {
    // Many stars against a long name that almost matches: a backtracking
    // matcher would take forever here.
    const std::string pattern = std::string(60, '*') + std::string(150, 'a') + "b";
    const std::string name(400, 'a');
    const Wildcard matcher(pattern);
    EXPECT_FALSE(matcher.Match(name));
    EXPECT_TRUE(matcher.Match(name + "b"));
}

TEST(CompareNames, SortsAsciiUpperCasedThenByBytes) {
    std::vector<std::string> names = {"b",   "_x", "a", "Z",        "A", "a.b",
                                      "a b", "ab", "B", "\xC3\xA9", "1"};
    std::sort(names.begin(), names.end(),
              [](const std::string& x, const std::string& y) { return CompareNames(x, y) < 0; });
    const std::vector<std::string> expected = {"1", "A", "a", "a b", "a.b",     "ab",
                                               "B", "b", "Z", "_x",  "\xC3\xA9"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(CompareNames("abc", "abc"), 0);
}

}  // namespace
}  // namespace dos
