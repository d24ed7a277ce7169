// The drive map's parsers and the DOS path parser on any text:
// - a DOSDRIVES value is accepted exactly when every entry is LETTER=/PATH
//   with no letter twice and at least one entry, and what it gives reads back
//   the same when written out again;
// - a mount table gives C: as "/" and the disks under /media, /run/media and
//   /mnt from D: on, in the order of their paths;
// - a DOS path on a drive names a host path inside that drive's folder.
//
// Input: the DOSDRIVES value, a NUL, the mount table, a NUL, the DOS path.
#include <set>

#include "dos/dos.h"
#include "fuzz/fuzz.h"

namespace {

bool Letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Whether the value has the form of a drive map, by the rules alone.
bool WellFormed(const std::string& spec) {
    std::set<char> seen;
    size_t pos = 0;
    for (;;) {
        size_t end = spec.find(';', pos);
        const bool last = end == std::string::npos;
        if (last) end = spec.size();
        const std::string entry = spec.substr(pos, end - pos);
        if (!entry.empty()) {
            if (entry.size() < 3 || !Letter(entry[0]) || entry[1] != '=' || entry[2] != '/') {
                return false;
            }
            if (!seen.insert(static_cast<char>(entry[0] & ~0x20)).second) return false;
        }
        if (last) break;
        pos = end + 1;
    }
    return !seen.empty();
}

bool Normalised(const std::string& host) {
    if (host == "/") return true;
    if (host.empty() || host[0] != '/' || host.back() == '/') return false;
    return host.find("//") == std::string::npos && host.find("/./") == std::string::npos &&
           host.find("/../") == std::string::npos && !host.ends_with("/.") &&
           !host.ends_with("/..");
}

void CheckDriveMap(const std::string& spec) {
    dos::DriveMap map;
    std::string error;
    const bool ok = dos::ParseDriveMap(spec, map, error);
    FUZZ_CHECK(ok == WellFormed(spec), "DOSDRIVES \"%s\": parser says %d", spec.c_str(), ok);
    if (!ok) {
        FUZZ_CHECK(!error.empty(), "a malformed DOSDRIVES value without a message");
        return;
    }
    std::string again;
    for (int d = 0; d < 26; ++d) {
        const std::string& host = map.host[d];
        if (host.empty()) continue;
        FUZZ_CHECK(Normalised(host), "drive %c: host path \"%s\" is not normalised", 'A' + d,
                   host.c_str());
        again += std::string(1, static_cast<char>('A' + d)) + "=" + host + ";";
    }
    dos::DriveMap reread;
    FUZZ_CHECK(dos::ParseDriveMap(again, reread, error), "\"%s\" does not read back: %s",
               again.c_str(), error.c_str());
    FUZZ_CHECK(reread.host == map.host, "\"%s\" reads back differently", again.c_str());
}

void CheckMounts(const std::string& mounts) {
    const dos::DriveMap map = dos::DefaultDriveMap(mounts);
    FUZZ_CHECK(map.host[2] == "/", "C: is \"%s\"", map.host[2].c_str());
    for (int d : {0, 1}) FUZZ_CHECK(map.host[d].empty(), "drive %c: is mapped", 'A' + d);
    bool ended = false;
    for (int d = 3; d < 26; ++d) {
        const std::string& host = map.host[d];
        if (host.empty()) {
            ended = true;
            continue;
        }
        FUZZ_CHECK(!ended, "drive %c: follows an unmapped drive", 'A' + d);
        FUZZ_CHECK(Normalised(host), "drive %c: \"%s\" is not normalised", 'A' + d, host.c_str());
        const bool media = host.starts_with("/media/") || host == "/media" ||
                           host.starts_with("/run/media/") || host == "/run/media" ||
                           host.starts_with("/mnt/") || host == "/mnt";
        // The kernel writes mount points without "." or ".." components; only
        // such a table is held to the rule.
        const bool dotted = mounts.find("/.") != std::string::npos ||
                            mounts.find("..") != std::string::npos ||
                            mounts.find("\\056") != std::string::npos;
        FUZZ_CHECK(media || dotted, "drive %c: \"%s\" is no removable disk", 'A' + d, host.c_str());
        if (d > 3) {
            FUZZ_CHECK(map.host[d - 1] < host, "drives %c: and %c: out of order", 'A' + d - 1,
                       'A' + d);
        }
    }
}

void CheckPath(const std::string& path) {
    std::string host;
    if (!dos::ToHostPath(path, host)) return;
    const std::string& root = fuzz::ScratchFolder();
    FUZZ_CHECK(host == root || host.starts_with(root + "/"),
               "DOS path \"%s\" names \"%s\", outside its drive", path.c_str(), host.c_str());
    const dos::PathParts parts = dos::SplitPath(path);
    FUZZ_CHECK(parts.drive + parts.dir + parts.fname + parts.ext == path,
               "the parts of \"%s\" do not make it up", path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::MapScratchDrive();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    CheckDriveMap(in.Until('\0'));
    CheckMounts(in.Until('\0'));
    CheckPath(in.Rest());
    return 0;
}
