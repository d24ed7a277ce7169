// Window text and bytes: the settings file's texts and file names (bytes,
// UTF-8 as a rule) as the windows show them, and back.
#pragma once

#include <wx/ctrlsub.h>
#include <wx/string.h>

#include <string>
#include <string_view>
#include <vector>

/// Bytes of the settings file and file names (UTF-8 as a rule) as window text.
/// Each byte that is not part of a UTF-8 sequence becomes a private-use
/// character of its own, so the UTF-8 around it reads as it is.
wxString ToWx(std::string_view text);
/// Window text as bytes: UTF-8, and each private-use character made by ToWx
/// as the byte it stands for, so ToWx then FromWx gives the bytes back.
/// (Characters U+100000 to U+1000FF typed in a window come out as such bytes.)
std::string FromWx(const wxString& text);
/// Bytes as the UTF-8 text a window holds: as ToWx reads them, every byte
/// that is not part of a well-formed UTF-8 character becomes the private-use
/// character FromWx turns back into it, including those of surrogates and of
/// codes above U+10FFFF, which no window can hold. Well-formed UTF-8 (the rule
/// for file names) comes back as it stands, without a copy; anything else is
/// converted into `scratch`, which the result then shows.
std::string_view WindowUtf8(std::string_view text, std::string& scratch);
/// The items of a list or combo box as bytes, item 0 first (none for no box).
std::vector<std::string> ItemTexts(const wxItemContainerImmutable* list);
