/*
 * Keeps one temporary folder per process, made at the first ScratchFolder call and shared by the
 * file writer and the drive map. After MapScratchDrive, a file written there by host path is also
 * a file on C:.
 */
#include "fuzz/fuzz.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "dos/dos.h"

namespace fuzz {

namespace {

// Removes the scratch folder when the process ends normally.
struct ScratchHolder {
    std::string path;
    ScratchHolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "trovel-fuzz.XXXXXX").string();
        // mkdtemp overwrites the six X in place, so tmpl then holds the real folder name.
        if (mkdtemp(tmpl.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        path = tmpl;
    }
    ~ScratchHolder() {
        std::error_code ec;
        // Leaves the folder first, as the current directory may be inside it; ec keeps failures
        // from throwing out of the destructor.
        std::filesystem::current_path(std::filesystem::temp_directory_path(), ec);
        std::filesystem::remove_all(path, ec);
    }
};

}  // namespace

const std::string& ScratchFolder() {
    static ScratchHolder holder;
    return holder.path;
}

std::string WriteScratchFile(const std::string& name, std::string_view bytes) {
    const std::string path = ScratchFolder() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a late write error still shows in good().
    out.close();
    FUZZ_CHECK(out.good(), "cannot write the scratch file %s", path.c_str());
    return path;
}

std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void MapScratchDrive() {
    dos::DriveMap map;
    // Drives count from A: as 0, so index 2 is C:.
    map.host[2] = ScratchFolder();
    dos::Init(map, ScratchFolder());
}

}  // namespace fuzz
