// What the console asks of the terminfo database.
#pragma once

#include <string>

namespace conio {

struct TermInfo {
    bool found = false;          // an entry for the terminal type exists
    int colors = -1;             // its colour count, -1 when it has none
    bool cursorAddress = false;  // it can place the cursor anywhere
    // The alternate character set: pairs of a VT100 line-drawing letter and
    // the byte that shows it (acsc), and the sequences that enter and leave
    // it (smacs, rmacs); empty when the terminal has none.
    std::string acsc, smacs, rmacs;
};

/// Looks `term` up in the compiled terminfo database ($TERMINFO, ~/.terminfo,
/// $TERMINFO_DIRS, then the system directories). A name with a "/" is never
/// looked up.
TermInfo LookUpTermInfo(const std::string& term);

/// Reads a compiled terminfo entry from its bytes; found is false when they
/// are not one.
TermInfo ParseTermInfo(const std::string& bytes);

}  // namespace conio
