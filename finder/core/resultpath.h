// The way back from a result line ("C:\NOTES\TODO.TXT") to the file it names on
// the host, for the programs that hand a found file to other programs.
#pragma once

#include <string>
#include <string_view>

/// The host path of the file that a result line names: an absolute DOS path
/// ("X:\..."), with or without its line end, turned into a host path through
/// the drive map (components looked up without regard to case, an exact match
/// first). False when the line is no absolute DOS path on a mapped drive, as
/// "No Files Found" or an empty line.
bool ResultLineToHostPath(std::string_view line, std::string& hostPath);
