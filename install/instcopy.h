// The COPY command of the installer, done in-process: no command interpreter,
// so nothing read from INSTALL.DAT or typed by the user can change what runs.
#pragma once

#include <string_view>

#include "dos/dos.h"

namespace install {

/// `copy PATTERN DESTDIR`: copies every ordinary, non-hidden file that matches
/// `pattern` (a DOS path whose last part is a wildcard, such as "*.*") into the
/// directory `destDir`, overwriting, keeping permission bits. Writes the
/// listing to `out`: one name a line, then "N file(s) copied". 0 when every
/// matching file was copied and there was at least one; 1 otherwise.
int copy_files(std::string_view pattern, std::string_view destDir, dos::TextFile& out);

/// `copy FROM TO` for one file. A file is never copied onto itself. 0 on
/// success, 1 otherwise; the listing goes to `out`.
int copy_file(std::string_view from, std::string_view to, dos::TextFile& out);

}  // namespace install
