// What the console asks of the terminfo database.
#pragma once

#include <string>

namespace conio {

struct TermInfo {
    bool found = false;          // an entry for the terminal type exists
    int colors = -1;             // its colour count, -1 when it has none
    bool cursorAddress = false;  // it can place the cursor anywhere
    // The alternate character set: pairs of a VT100 line-drawing letter and
    // the byte that shows it (acsc), the sequences that enter and leave it
    // (smacs, rmacs) and the one that makes it available first (enacs: on
    // terminals whose smacs is SO, it designates the line-drawing set as G1);
    // empty when the terminal has none.
    std::string acsc, smacs, rmacs, enacs;
};

/// A capability's text without its padding: "$<N>" (with an optional
/// fraction and "*" or "/") asks the sender for a delay, never for output.
/// The console's terminals need no delay, so it is dropped.
std::string WithoutPadding(const std::string& capability);

/// Looks `term` up in the compiled terminfo database ($TERMINFO, ~/.terminfo,
/// $TERMINFO_DIRS, then the system directories). A name with a "/" is never
/// looked up.
TermInfo LookUpTermInfo(const std::string& term);

/// Reads a compiled terminfo entry from its bytes; found is false when they
/// are not one.
TermInfo ParseTermInfo(const std::string& bytes);

}  // namespace conio
