#include "finder/core/resultpath.h"

#include "dos/dos.h"

bool ResultLineToHostPath(std::string_view line, std::string& hostPath) {
    // The results box ends each line in "\r\n"; a line taken out of it may
    // still carry all or part of that end. Blanks are part of the name.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // A result line is always "X:\" and a name; anything else (a relative
    // path, a message) would be resolved against the current directory.
    if (line.size() < 4 || line[1] != ':' || line[2] != '\\') return false;
    const char drive = line[0];
    if (!((drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z'))) return false;
    return dos::ToHostPath(line, hostPath);
}
