// DOS paths: taking them apart against the current drive and directories,
// _fullpath, _splitpath, and finding the host path they name.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "dos/internal.h"

namespace dos {

namespace internal {

namespace {

bool IsSep(char c) { return c == '\\' || c == '/'; }

// Applies the components of `text` (separated by either slash) to `parts`,
// resolving "." and ".."; ".." at the root stays at the root.
template <typename Sep>
void ApplyComponents(std::string_view text, std::vector<std::string>& parts, Sep isSep) {
    // `parts` may already hold a current directory, so ".." can climb out of it: with parts games,
    // a and the text "..\b" the result is games, b.
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isSep(text[i])) ++i;
        size_t end = i;
        while (end < text.size() && !isSep(text[end])) ++end;
        const std::string_view c = text.substr(i, end - i);
        // An empty component comes from a separator at the end of the text, or from text that is
        // all separators; runs in the middle are skipped above.
        if (c.empty() || c == ".") {
        } else if (c == "..") {
            if (!parts.empty()) parts.pop_back();
        } else {
            parts.emplace_back(c);
        }
        i = end;
    }
}

// lstat looks at the entry itself, so a link with a missing target exists. A lookup that fails for
// another reason, such as a permission, counts as missing.
bool Exists(const std::string& host) {
    struct stat st;
    return lstat(host.c_str(), &st) == 0;
}

bool NamesMatch(std::string_view entry, std::string_view name) {
    return EqualIgnoringAsciiCase(entry, name) ||
           (HasControlCodes(entry) && EqualIgnoringAsciiCase(PictureControlCodes(entry), name));
}

// The one entry of `dir` equal to `name` ignoring ASCII case, or shown as
// `name` with its control codes as pictures; empty when there is none, or
// more than one so that the choice would be a guess. An entry with an ISO
// 9660 version suffix is found by its name without it when no entry without
// one matches; of several versions of one name the highest, as on a CD.
std::string FindIgnoringCase(const std::string& dir, std::string_view name) {
    // A folder that cannot be opened gives the same empty answer as one with no match.
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return {};
    std::string found, versioned, versionedBase;
    int count = 0, highest = 0;
    bool guess = false;  // versions of more than one spelling of the name
    while (dirent* e = readdir(d)) {
        if (NamesMatch(e->d_name, name)) {
            found = e->d_name;
            ++count;
            continue;
        }
        int version = 0;
        const std::string_view base = WithoutVersion(e->d_name, &version);
        if (version == 0 || !NamesMatch(base, name)) continue;
        if (versioned.empty()) {
            // Copied into a string, since the next readdir may overwrite the entry that `base`
            // points into.
            versionedBase = base;
        } else if (base != versionedBase) {
            // The comparison minds case: A.TXT;1 and a.txt;2 both match "a.txt" but are two
            // different files, so neither is chosen.
            guess = true;
        }
        if (version > highest) {
            highest = version;
            versioned = e->d_name;
        }
    }
    closedir(d);
    // Plain names go before versioned ones. README and Readme both match "readme" and give
    // nothing, even when a versioned entry would fit. With just F.TXT;1 and F.TXT;3, "f.txt" finds
    // F.TXT;3.
    if (count > 0) return count == 1 ? found : std::string();
    return guess ? std::string() : versioned;
}

}  // namespace

}  // namespace internal

namespace {

// The code page's pictures of the control codes 0 to 31, then of 127.
constexpr char16_t kControlPictures[33] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x2302};

// Bytes from 0x80 up, as in UTF-8 names, are not control codes whether char is signed or not: they
// are either negative or too large for the first test.
bool IsControl(char c) { return (c > 0 && c < 0x20) || c == 0x7F; }

}  // namespace

// The result is a view into `name` and lives no longer than it. README.;1 gives README and version
// 1. A name whose suffix is not a proper version comes back whole with version 0, as do ";1",
// "a;", "a;01" and "a;40000".
std::string_view WithoutVersion(std::string_view name, int* version) {
    if (version != nullptr) *version = 0;
    const size_t semi = name.rfind(';');
    if (semi == std::string_view::npos || semi == 0) return name;
    const std::string_view digits = name.substr(semi + 1);
    // The limit of five digits also keeps stoi from throwing on a number too large for an int.
    if (digits.empty() || digits.size() > 5 || digits[0] == '0' ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return name;
    }
    const int number = std::stoi(std::string(digits));
    if (number > 32767) return name;
    std::string_view base = name.substr(0, semi);
    // ISO 9660 writes a name without an extension with a dot before the semicolon. A base that is
    // nothing but the dot is kept, so the result is not empty.
    if (base.size() > 1 && base.back() == '.') base.remove_suffix(1);
    if (version != nullptr) *version = number;
    return base;
}

bool HasControlCodes(std::string_view name) {
    for (const char c : name) {
        if (IsControl(c)) return true;
    }
    return false;
}

std::string PictureControlCodes(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        if (!IsControl(c)) {
            out.push_back(c);
            continue;
        }
        // Codes 1 to 31 index the table directly and 127 takes the last slot. The picture is then
        // written as UTF-8: code 1 gives U+263A, the bytes E2 98 BA; code 20 gives U+00B6, the
        // bytes C2 B6.
        const char16_t u = kControlPictures[c == 0x7F ? 32 : c];
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
        } else if (u < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (u >> 6)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (u >> 12)));
            out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        }
    }
    return out;
}

namespace internal {

// Gives no drive and no leading backslash; the root, with no parts, gives an empty string.
std::string JoinDos(const std::vector<std::string>& parts) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out.push_back('\\');
        out.append(parts[i]);
    }
    return out;
}

std::string JoinHost(std::string_view dir, std::string_view name) {
    std::string out(dir);
    if (out.empty() || out.back() != '/') out.push_back('/');
    out.append(name);
    return out;
}

// Works on the text alone, without following links, and the result starts with a slash even when
// the input does not: "a//b/../c" gives "/a/c".
std::string NormalizeHost(std::string_view path) {
    std::vector<std::string> parts;
    // A backslash is an ordinary character in a host name, so IsSep would split too much here.
    ApplyComponents(path, parts, [](char c) { return c == '/'; });
    std::string out;
    for (const std::string& p : parts) {
        out.push_back('/');
        out.append(p);
    }
    return out.empty() ? "/" : out;
}

// "C:foo" starts from the current directory of C:, "C:\foo" from its root, and "foo" from the
// current directory of the current drive. When it returns false, `out` may be partly filled and
// should not be used.
bool ParseDosPath(std::string_view path, DosPath& out) {
    const LayerState& st = State();
    out = DosPath{};
    out.drive = st.curDrive;
    if (path.size() >= 2 && path[1] == ':') {
        const char c = path[0];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
        // Clearing bit 0x20 turns a small letter into a capital: 'c' (0x63) becomes 'C' (0x43),
        // which is drive 2. The letter check before it keeps the index within 0 to 25.
        out.drive = (c & ~0x20) - 'A';
        path.remove_prefix(2);
    }
    if (st.map.host[out.drive].empty()) return false;
    if (path.empty() || !IsSep(path[0])) {
        ApplyComponents(st.curDir[out.drive], out.parts, IsSep);
    }
    ApplyComponents(path, out.parts, IsSep);
    // Noted here because ApplyComponents drops the separator, and FullPath has to put it back.
    out.trailingSeparator = !path.empty() && IsSep(path.back());
    return true;
}

// Follows the stored spelling as far as the path exists and keeps the caller's for the rest, so
// that a new file gets the name asked for: GAMES\NEW.TXT with just "games" on the disk gives
// games/NEW.TXT under the root. `resolved` may be null; otherwise it receives as many names as
// `parts` has.
std::string ResolveHost(int drive, const std::vector<std::string>& parts,
                        std::vector<std::string>* resolved) {
    const std::string& root = State().map.host[drive];
    std::string host = root;
    for (const std::string& p : parts) host = JoinHost(host, p);
    // Most paths are spelt as stored: one lookup settles them.
    if (parts.empty() || Exists(host)) {
        if (resolved != nullptr) *resolved = parts;
        return host;
    }
    host = root;
    std::vector<std::string> names;
    bool missing = false;
    for (const std::string& p : parts) {
        std::string name = p;
        if (!missing) {
            // The exact spelling is tried first at each level, so it wins over another entry that
            // differs in case alone.
            const std::string exact = JoinHost(host, p);
            if (!Exists(exact)) {
                std::string other = FindIgnoringCase(host, p);
                if (other.empty()) {
                    // Nothing can exist below a missing folder, so the remaining parts are added
                    // without further lookups. An ambiguous name ends up here too.
                    missing = true;  // the rest keeps its case too
                } else {
                    name = std::move(other);
                }
            }
        }
        host = JoinHost(host, name);
        names.push_back(std::move(name));
    }
    if (resolved != nullptr) *resolved = std::move(names);
    return host;
}

}  // namespace internal

// True means that the drive is mapped and the path could be parsed, not that the file exists. On
// false `hostPath` is left as it was.
bool ToHostPath(std::string_view dosPath, std::string& hostPath) {
    internal::DosPath p;
    if (!internal::ParseDosPath(dosPath, p)) return false;
    hostPath = internal::ResolveHost(p.drive, p.parts);
    return true;
}

// Does not look at the disk, so the case stays as given: "..\b\" with C:\games\a current gives
// C:\games\b\.
bool FullPath(std::string_view path, std::string& full) {
    internal::DosPath p;
    if (!internal::ParseDosPath(path, p)) return false;
    full.assign(1, static_cast<char>('A' + p.drive));
    full.append(":\\");
    full.append(internal::JoinDos(p.parts));
    // The root already ends in a backslash, and a second one would make it "C:\\".
    if (p.trailingSeparator && !p.parts.empty()) full.push_back('\\');
    return true;
}

// Cuts the text without checking it, so drive, dir, fname and ext put together give back the
// input: "C:\a.b\c.tar.gz" splits into "C:", "\a.b\", "c.tar" and ".gz".
PathParts SplitPath(std::string_view path) {
    PathParts out;
    if (path.size() >= 2 && path[1] == ':') {
        out.drive.assign(path.substr(0, 2));
        path.remove_prefix(2);
    }
    const size_t sep = path.find_last_of("\\/");
    if (sep != std::string_view::npos) {
        out.dir.assign(path.substr(0, sep + 1));
        path.remove_prefix(sep + 1);
    }
    // Searched after the folders are cut off, so a dot in a folder name does not start an
    // extension. A name such as ".profile" is all extension, with an empty fname.
    const size_t dot = path.rfind('.');
    if (dot != std::string_view::npos) {
        out.ext.assign(path.substr(dot));
        path = path.substr(0, dot);
    }
    out.fname.assign(path);
    return out;
}

}  // namespace dos
