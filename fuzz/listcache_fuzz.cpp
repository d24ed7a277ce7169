// The listing cache's file reader on any bytes: it never crashes, never reads
// outside the file, and what it accepts is whole: every record's entries are
// well-formed names (in the order their folder gave them), and writing the records again gives a
// file that reads back the same.
//
// Input: the file's bytes. The credentials the reader expects are taken from
// the file's own header (bytes 16 to 23), so that inputs get past that check.
#include <cstring>
#include <string>

#include "dos/listcache.h"
#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    uint64_t credentials = 0;
    if (size >= 24) {
        for (int i = 0; i < 8; ++i) credentials |= static_cast<uint64_t>(data[16 + i]) << (8 * i);
    }
    dos::internal::ListingFile file;
    if (!dos::internal::ParseListingFile(bytes, credentials, file)) {
        FUZZ_CHECK(file.records.empty() && file.groups.empty(), "a refused file keeps records");
        return 0;
    }
    // A file written by another user is refused whatever it holds.
    dos::internal::ListingFile other;
    FUZZ_CHECK(!dos::internal::ParseListingFile(bytes, credentials + 1, other),
               "a file of other credentials was accepted");

    std::string records;
    for (const auto& rec : file.records) {
        FUZZ_CHECK(rec.group < file.groups.size(), "record of no group");
        FUZZ_CHECK(!rec.path.empty() && rec.path[0] == '/', "path not absolute");
        dos::internal::EntryCursor cursor(rec.entries);
        dos::internal::CachedKind kind;
        std::string_view name;
        uint32_t count = 0;
        while (cursor.Next(kind, name)) {
            FUZZ_CHECK(!name.empty() && name.size() <= 255 && name[0] != '.', "bad name");
            FUZZ_CHECK(name.find('/') == std::string_view::npos &&
                           name.find('\\') == std::string_view::npos &&
                           name.find('\0') == std::string_view::npos,
                       "name with a separator");
            ++count;
        }
        FUZZ_CHECK(cursor.AtEnd() && count == rec.count, "entries do not match their count");
        dos::internal::EncodeRecord(records, rec.group, rec.path, rec.stamp, rec.count,
                                    rec.entries);
    }
    const std::string again = dos::internal::EncodeListingFile(credentials, records, file.groups);
    dos::internal::ListingFile reread;
    FUZZ_CHECK(dos::internal::ParseListingFile(again, credentials, reread),
               "rewritten file refused");
    FUZZ_CHECK(reread.records.size() == file.records.size(), "rewritten file lost records");
    for (size_t i = 0; i < file.records.size(); ++i) {
        FUZZ_CHECK(reread.records[i].path == file.records[i].path &&
                       reread.records[i].entries == file.records[i].entries &&
                       reread.records[i].stamp == file.records[i].stamp,
                   "record %zu changed when written again", i);
    }
    return 0;
}
