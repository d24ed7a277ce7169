// The listing cache's file for the benchmark: its size per entry, and a copy
// of it in which a share of the folders no longer match (as if they had
// changed since they were read), for the search after 1 % of the folders
// changed on a tree that may not be changed (/usr).
//
//   bench_listcache stats FILE            folders, entries, bytes, bytes per entry
//   bench_listcache stale FILE PERCENT    marks PERCENT % of the folders changed
//
// Status 0, or 1 when the file cannot be read or written.
#include "dos/listcache.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: bench_listcache stats FILE | stale FILE PERCENT\n", stderr);
        return 1;
    }
    const std::string mode = argv[1];
    const std::string path = argv[2];
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    dos::internal::ListingFile file;
    if (!dos::internal::ParseListingFile(bytes.str(), dos::internal::CredentialsNow(), file)) {
        std::fprintf(stderr, "bench_listcache: %s is not a listing cache of this user\n",
                     path.c_str());
        return 1;
    }
    uint64_t entries = 0;
    for (const auto& rec : file.records) entries += rec.count;
    if (mode == "stats") {
        std::printf("%zu folders, %llu entries, %zu bytes, %.1f bytes per entry\n",
                    file.records.size(), static_cast<unsigned long long>(entries),
                    file.bytes.size(),
                    entries > 0 ? static_cast<double>(file.bytes.size()) / entries : 0.0);
        return 0;
    }
    if (mode != "stale" || argc < 4) return 1;
    const double percent = std::atof(argv[3]);
    const size_t every = percent > 0 ? static_cast<size_t>(100.0 / percent) : 0;
    std::string records;
    for (size_t i = 0; i < file.records.size(); ++i) {
        const auto& rec = file.records[i];
        dos::internal::FolderStamp stamp = rec.stamp;
        // Spread over the tree: every `every`-th folder in the file's order.
        if (every > 0 && i % every == every / 2) stamp.mtimeNsec ^= 1;
        dos::internal::EncodeRecord(records, rec.group, rec.path, stamp, rec.count, rec.entries);
    }
    const std::string out =
        dos::internal::EncodeListingFile(file.credentials, records, file.groups);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << out;
    return 0;
}
