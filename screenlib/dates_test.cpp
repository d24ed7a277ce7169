/*
 * Checks the date helpers against tables of inputs and expected strings, running each case on a
 * fresh copy because the functions rewrite their argument in place. The test of today's date swaps
 * the clock through SetDateSource, which is state shared by the whole process, and sets it back to
 * null before its last call.
 */
#include <gtest/gtest.h>

#include <string>

#include "screenlib/misclib.h"

namespace screenlib {
namespace {

TEST(Dates, ValidDateNormalisesOrEmpties) {
    struct Case {
        std::string in, out;
    };
    // "1/1/1993" has 8 characters and grows to 10 by padding, while "12/31/1993" starts with 10
    // and fails the length test.
    const Case cases[] = {
        {"123193", "12/31/93"},
        {"1/1/93", "01/01/93"},
        {"1-5-93", "01/05/93"},
        {"1.5.93", "01/05/93"},
        {"1\\5,93", "01/05/93"},
        {"12/3/93", "12/03/93"},
        {"12/31/93", "12/31/93"},
        {"99/99/99", "99/99/99"},
        {"1/1/1993", "01/01/1993"},
        {"12 31 93", ""},
        {"12/31/1993", ""},
        {"1231993", ""},
        {"12/31/9", ""},
        {"1/11/9", ""},
        {"/1/193", ""},
        {"12345", ""},
        {"", ""},
        {"1a/1/93", ""},
        {"123/4/56", ""},
        {"1//1/93", ""},
    };
    for (const Case& c : cases) {
        std::string d = c.in;
        valid_date(d);
        EXPECT_EQ(d, c.out) << c.in;
    }
}

TEST(Dates, FormatAndUnformat) {
    struct Case {
        int (*fn)(std::string&);
        std::string in;
        int result;
        std::string out;
    };
    // Failing rows expect the input back unchanged along with -1.
    const Case cases[] = {
        {format_date, "931231", 0, "12/31/93"},
        {format_date, "12/31/93", -1, "12/31/93"},
        {format_date, "abcdef", 0, "cd/ef/ab"},
        {unformat_date, "12/31/93", 0, "931231"},
        {unformat_date, "12x31y93", 0, "931231"},
        {unformat_date, "12/31/1993", -1, "12/31/1993"},
        {unformat_date, "", -1, ""},
    };
    for (const Case& c : cases) {
        std::string d = c.in;
        EXPECT_EQ(c.fn(d), c.result) << c.in;
        EXPECT_EQ(d, c.out) << c.in;
    }
}

TEST(Dates, TodayFromTheDateSource) {
    std::string today;
    SetDateSource([] { return DosDate{1994, 3, 5}; });
    get_todays_date(today);
    EXPECT_EQ(today, "03/05/94");
    SetDateSource([] { return DosDate{2007, 12, 31}; });
    get_todays_date(today);
    EXPECT_EQ(today, "12/31/07");
    // The real clock answers now, so just the length and a slash can be predicted.
    SetDateSource(nullptr);
    get_todays_date(today);
    EXPECT_EQ(today.size(), 8u);
    EXPECT_EQ(today[2], '/');
}

}  // namespace
}  // namespace screenlib
