// Code page 437 conversions used inside the console layer.
#pragma once

#include <string>

namespace conio {

/// The code page 437 byte (128..255) of a Unicode character, the character
/// itself below 128, or -1 when code page 437 has no such character.
int UnicodeToCp437(char32_t ch);
/// Appends the UTF-8 form of `ch`.
void AppendUtf8(std::string& out, char32_t ch);

}  // namespace conio
