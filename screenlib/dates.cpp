// The date helpers of the MISCLIB module: shapes of dates only, no ranges.
#include <ctime>
#include <string>

#include "screenlib/misclib.h"

namespace screenlib {

namespace {

// Null selects the system clock. The pointer is tested on each call of get_todays_date, so a
// source set once stays in force until replaced or set back to null.
DateSource g_dateSource = nullptr;

DosDate SystemDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // std::tm counts years from 1900 and months from 0: 94 and 2 become 1994 and 3.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Character at 1-based position n, or the terminator past the end.
char At(const std::string& s, std::size_t n) { return n <= s.size() ? s[n - 1] : '\0'; }

std::string TwoDigits(int value) {
    std::string text = std::to_string(value);
    return text.size() < 2 ? "0" + text : text;
}

}  // namespace

void SetDateSource(DateSource source) { g_dateSource = source; }

// Rewrites the date in place; an empty string is the sole sign of refusal.
void valid_date(std::string& l_date) {
    if (l_date.size() < 6 || l_date.size() > 8) {
        l_date.clear();
        return;
    }
    bool allDigits = true;
    for (char& c : l_date) {
        if (IsDigit(c)) continue;
        if (c == '/' || c == '\\' || c == ',' || c == '-' || c == '.') {
            c = '/';
            allDigits = false;
        } else {
            l_date.clear();
            return;
        }
    }
    // The later slash goes in first so that index 2 still lies after the month: "123193",
    // "1231/93", "12/31/93".
    if (l_date.size() == 6 && allDigits) {  // MMDDYY
        l_date.insert(4, "/");
        l_date.insert(2, "/");
        return;
    }
    if (!IsDigit(At(l_date, 1))) return l_date.clear();
    // The month is padded before the day is looked at, which puts the day at position 4: "1/5/93"
    // becomes "01/5/93", then "01/05/93".
    if (At(l_date, 2) == '/') l_date.insert(0, "0");
    if (At(l_date, 3) != '/' || !IsDigit(At(l_date, 4))) return l_date.clear();
    if (At(l_date, 5) == '/') l_date.insert(3, "0");
    if (At(l_date, 6) != '/' || !IsDigit(At(l_date, 7)) || !IsDigit(At(l_date, 8))) {
        return l_date.clear();
    }
}

void get_todays_date(std::string& l_todays_date) {
    const DosDate today = g_dateSource != nullptr ? g_dateSource() : SystemDate();
    // Padding gives substr at least two characters to take; 2007 yields "07".
    const std::string year = TwoDigits(today.year);
    l_todays_date =
        TwoDigits(today.month) + "/" + TwoDigits(today.day) + "/" + year.substr(year.size() - 2);
}

int format_date(std::string& l_date) {
    if (l_date.size() != 6) return -1;
    l_date = l_date.substr(2, 2) + "/" + l_date.substr(4, 2) + "/" + l_date.substr(0, 2);
    return 0;
}

// Checks the length alone; positions 3 and 6 are dropped unread.
int unformat_date(std::string& l_date) {
    if (l_date.size() != 8) return -1;
    l_date = l_date.substr(6, 2) + l_date.substr(0, 2) + l_date.substr(3, 2);
    return 0;
}

}  // namespace screenlib
