// A small reader of compiled terminfo entries: the colour count, whether the
// terminal can address the cursor, and its alternate character set, padding
// taken out of every capability.
#include "conio/terminfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace conio {
namespace {

constexpr int kMagic16 = 0432;       // numbers stored in 16 bits
constexpr int kMagic32 = 01036;      // numbers stored in 32 bits
constexpr size_t kColorsIndex = 13;  // "colors" among the numbers
constexpr size_t kCupIndex = 10;     // "cup" among the strings
constexpr size_t kSmacsIndex = 25;   // "smacs"
constexpr size_t kRmacsIndex = 38;   // "rmacs"
constexpr size_t kAcscIndex = 146;   // "acsc"
constexpr size_t kEnacsIndex = 155;  // "enacs"
constexpr size_t kMaxEntry = 1 << 20;

int Short(const std::string& b, size_t at) {
    const int v = static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8);
    return v >= 0x8000 ? v - 0x10000 : v;
}

int Long(const std::string& b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
    return static_cast<int32_t>(v);
}

// Reads an entry: opened without blocking (a FIFO never holds the program
// up), a regular file only (a link to a device is no entry), and at most
// kMaxEntry bytes (a longer file is no entry). False for anything else.
bool ReadEntry(const std::string& path, std::string& bytes) {
    bytes.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<unsigned long long>(st.st_size) <= kMaxEntry;
    char buffer[4096];
    while (ok) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        bytes.append(buffer, static_cast<size_t>(n));
        ok = bytes.size() <= kMaxEntry;  // the file grew while it was read
    }
    close(fd);
    return ok;
}

std::vector<std::string> SearchDirectories() {
    std::vector<std::string> dirs;
    if (const char* env = std::getenv("TERMINFO"); env && *env) dirs.push_back(env);
    if (const char* home = std::getenv("HOME"); home && *home) {
        dirs.push_back(std::string(home) + "/.terminfo");
    }
    const std::vector<std::string> system = {"/etc/terminfo", "/lib/terminfo",
                                             "/usr/share/terminfo"};
    if (const char* env = std::getenv("TERMINFO_DIRS"); env && *env) {
        std::string list = env;
        size_t start = 0;
        for (;;) {
            const size_t colon = list.find(':', start);
            const std::string dir = list.substr(start, colon - start);
            // An empty entry stands for the system directories.
            if (dir.empty()) {
                dirs.insert(dirs.end(), system.begin(), system.end());
            } else {
                dirs.push_back(dir);
            }
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
    }
    dirs.insert(dirs.end(), system.begin(), system.end());
    return dirs;
}

// The length of a padding request at `at` ("$<" digits, an optional "."
// and digit, then "*" and "/" in any order, ">"), 0 when there is none.
size_t PaddingAt(const std::string& text, size_t at) {
    if (text.compare(at, 2, "$<") != 0) return 0;
    size_t i = at + 2;
    const size_t digits = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    bool any = i > digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        const size_t fraction = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        any = any || i > fraction;
    }
    if (!any) return 0;
    while (i < text.size() && (text[i] == '*' || text[i] == '/')) ++i;
    if (i >= text.size() || text[i] != '>') return 0;
    return i + 1 - at;
}

}  // namespace

std::string WithoutPadding(const std::string& capability) {
    std::string out;
    out.reserve(capability.size());
    for (size_t i = 0; i < capability.size();) {
        if (const size_t n = PaddingAt(capability, i); n > 0) {
            i += n;
        } else {
            out += capability[i++];
        }
    }
    return out;
}

TermInfo ParseTermInfo(const std::string& b) {
    TermInfo info;
    if (b.size() < 12) return info;
    const int magic = Short(b, 0);
    if (magic != kMagic16 && magic != kMagic32) return info;
    const int nameSize = Short(b, 2), boolCount = Short(b, 4), numCount = Short(b, 6),
              strCount = Short(b, 8), strSize = Short(b, 10);
    if (nameSize < 0 || boolCount < 0 || numCount < 0 || strCount < 0 || strSize < 0) return info;
    const size_t numWidth = magic == kMagic32 ? 4 : 2;
    size_t at = 12 + static_cast<size_t>(nameSize) + static_cast<size_t>(boolCount);
    if (at % 2) ++at;  // numbers start on an even byte
    const size_t numbers = at;
    const size_t offsets = numbers + numWidth * static_cast<size_t>(numCount);
    const size_t table = offsets + 2 * static_cast<size_t>(strCount);
    if (table + static_cast<size_t>(strSize) > b.size()) return info;
    info.found = true;
    if (kColorsIndex < static_cast<size_t>(numCount)) {
        const size_t p = numbers + numWidth * kColorsIndex;
        info.colors = numWidth == 4 ? Long(b, p) : Short(b, p);
        if (info.colors < 0) info.colors = -1;
    }
    // A string capability: its offset in the table, up to its NUL (or the
    // table's end); empty when absent.
    auto text = [&](size_t index) {
        if (index >= static_cast<size_t>(strCount)) return std::string();
        const int offset = Short(b, offsets + 2 * index);
        if (offset < 0 || offset >= strSize) return std::string();
        const size_t start = table + static_cast<size_t>(offset);
        const size_t limit = table + static_cast<size_t>(strSize);
        size_t end = start;
        while (end < limit && b[end] != '\0') ++end;
        return WithoutPadding(b.substr(start, end - start));
    };
    if (kCupIndex < static_cast<size_t>(strCount)) {
        const int offset = Short(b, offsets + 2 * kCupIndex);
        info.cursorAddress = offset >= 0 && offset < strSize;
    }
    info.smacs = text(kSmacsIndex);
    info.rmacs = text(kRmacsIndex);
    info.acsc = text(kAcscIndex);
    info.enacs = text(kEnacsIndex);
    return info;
}

TermInfo LookUpTermInfo(const std::string& term) {
    if (term.empty() || term.find('/') != std::string::npos || term == "." || term == "..") {
        return TermInfo{};
    }
    static constexpr char kHex[] = "0123456789abcdef";
    const auto first = static_cast<uint8_t>(term[0]);
    const std::string hex = {kHex[first >> 4], kHex[first & 0x0F]};
    for (const std::string& dir : SearchDirectories()) {
        for (const std::string& sub : {std::string(1, term[0]), hex}) {
            std::string bytes;
            if (!ReadEntry(dir + "/" + sub + "/" + term, bytes)) continue;
            TermInfo info = ParseTermInfo(bytes);
            if (info.found) return info;
        }
    }
    return TermInfo{};
}

}  // namespace conio
