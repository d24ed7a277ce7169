// Test helper: a temporary host folder holding the drives of one test, built
// from a list of paths, and the DOS layer set up on them.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "finder/core/search.h"
#include "finder/core/settings.h"
#include "testing/temp_tree.h"

using dos::testing::TempTree;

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
    std::string results, count, drives, notice;
    int resultCalls = 0;
    std::vector<std::string> unsearched;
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
    // The box shows the notice where the lines would be.
    sinks.notice = [&b](std::string_view t) {
        b.notice.append(t);
        b.results.append(t);
    };
    sinks.unsearched = [&b](std::string_view folder) { b.unsearched.emplace_back(folder); };
    PushStartDirectories();
    SearchFiles(spec, sinks);
    return b;
}
