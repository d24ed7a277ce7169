// Test helper: a temporary host folder holding the drives of one test, built
// from a list of paths, and the DOS layer set up on them.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include "dos/dos.h"
#include "search.h"
#include "settings.h"

class TempTree {
public:
    TempTree() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "finder-XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        root_ = tmpl;
    }
    ~TempTree() {
        std::error_code ec;
        std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(root_, ec);
    }
    const std::string& root() const { return root_; }
    std::string Host(const std::string& rel) const { return root_ + "/" + rel; }

    /// Creates each path below the root: a trailing "/" makes a directory,
    /// anything else an empty file (parents are made as needed).
    void Make(std::initializer_list<std::string> paths) const {
        for (const std::string& p : paths) {
            std::filesystem::path full = Host(p);
            if (!p.empty() && p.back() == '/') {
                std::filesystem::create_directories(full);
            } else {
                std::filesystem::create_directories(full.parent_path());
                Write(p, "");
            }
        }
    }
    void Write(const std::string& rel, const std::string& bytes) const {
        std::ofstream(Host(rel), std::ios::binary) << bytes;
    }
    std::string Read(const std::string& rel) const {
        std::ifstream in(Host(rel), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string root_;
};

/// Maps each "LETTER=relative folder" of `drives` into the tree, makes
/// `startDir` (relative) the start-up directory and fixes the settings path
/// there, and clears the search state left by an earlier test.
inline void SetUpDrives(const TempTree& tree, std::initializer_list<std::string> drives,
                        const std::string& startDir) {
    dos::DriveMap map;
    for (const std::string& d : drives) {
        std::filesystem::create_directories(tree.Host(d.substr(2)));
        map.host[static_cast<size_t>(d[0] - 'A')] = tree.Host(d.substr(2));
    }
    dos::Init(map, tree.Host(startDir));
    ResolveSettingsPath("tv");
    g_nDirCount = 0;
    g_bDrivesPushed = false;
    g_szDrives.clear();
    SetDirStackCapacity(kUnlimitedDirStack);
}

/// What one search wrote to its three boxes.
struct Boxes {
    std::string results, count, drives;
    int resultCalls = 0;
};

inline Boxes RunSearch(std::string_view spec) {
    Boxes b;
    SearchSinks sinks;
    sinks.results = [&b](std::string_view t) {
        b.results.append(t);
        ++b.resultCalls;
    };
    sinks.count = [&b](std::string_view t) { b.count.append(t); };
    sinks.drives = [&b](std::string_view t) { b.drives.append(t); };
    PushStartDirectories();
    SearchFiles(spec, sinks);
    return b;
}
