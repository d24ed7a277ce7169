#include "install/instcopy.h"

#include <cstdio>
#include <string>

namespace install {

namespace {

// The listing only tells what was copied: a line that cannot be written takes
// nothing from the copy, whose result comes from the files themselves.
void write_line(dos::TextFile& out, const std::string& text) { out.Write(text + "\n"); }

// The count line as COMMAND.COM printed it: the number right-aligned in nine columns.
void write_count(dos::TextFile& out, int copied) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%9d file(s) copied", copied);
    write_line(out, buf);
}

// The directory part of a DOS path, up to and including its last "\" or the
// drive's ":"; empty for a bare name.
std::string_view dir_part(std::string_view path) {
    size_t cut = path.find_last_of("\\:");
    return cut == std::string_view::npos ? std::string_view{} : path.substr(0, cut + 1);
}

std::string join(std::string_view dir, std::string_view name) {
    std::string path(dir);
    if (!path.empty() && path.back() != '\\' && path.back() != ':') path += '\\';
    path += name;
    return path;
}

}  // namespace

int copy_files(std::string_view pattern, std::string_view destDir, dos::TextFile& out) {
    std::string_view srcDir = dir_part(pattern);
    dos::FindRecord rec;
    int copied = 0;
    int failed = 0;
    // Mask 0: ordinary files only; hidden and system entries and directories stay behind.
    for (unsigned rc = dos::FindFirst(pattern, 0, rec); rc == 0; rc = dos::FindNext(rec)) {
        write_line(out, rec.name);
        std::string error;
        if (dos::CopyFile(std::string(srcDir) + rec.name, join(destDir, rec.name), error)) {
            ++copied;
        } else {
            write_line(out, error.empty() ? "File cannot be copied" : error);
            ++failed;
        }
    }
    if (copied == 0 && failed == 0) {
        write_line(out, "File not found - " + std::string(pattern));
    }
    write_count(out, copied);
    return (failed == 0 && copied > 0) ? 0 : 1;
}

int copy_file(std::string_view from, std::string_view to, dos::TextFile& out) {
    std::string error;
    bool ok = dos::CopyFile(from, to, error);
    if (!ok) write_line(out, error.empty() ? "File cannot be copied" : error);
    write_count(out, ok ? 1 : 0);
    return ok ? 0 : 1;
}

}  // namespace install
