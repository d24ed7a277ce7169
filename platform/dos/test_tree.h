// A temporary folder tree for the layer's tests, built from a list of paths.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>

#include "dos/dos.h"

namespace dos::testing {

class TempTree {
public:
    /// Paths ending in "/" are folders; others are files with their own path
    /// as content. Parents are made as needed.
    explicit TempTree(std::initializer_list<std::string> paths = {}) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "dostest.XXXXXX").string();
        root_ = mkdtemp(tmpl.data());
        Add(paths);
    }
    ~TempTree() {
        std::error_code ec;
        std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(root_, ec);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    void Add(std::initializer_list<std::string> paths) const {
        for (const std::string& p : paths) Add(p);
    }
    void Add(const std::string& p) const {
        if (!p.empty() && p.back() == '/') {
            std::filesystem::create_directories(Host(p));
        } else {
            std::filesystem::create_directories(std::filesystem::path(Host(p)).parent_path());
            Write(p, p);
        }
    }
    std::string Host(const std::string& rel = "") const {
        return rel.empty() ? root_ : root_ + "/" + rel;
    }
    void Write(const std::string& rel, const std::string& bytes) const {
        std::ofstream(Host(rel), std::ios::binary) << bytes;
    }
    std::string Read(const std::string& rel) const {
        std::ifstream in(Host(rel), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool Exists(const std::string& rel) const {
        std::error_code ec;
        return std::filesystem::exists(std::filesystem::symlink_status(Host(rel), ec));
    }

private:
    std::string root_;
};

/// Maps C: to the tree's root (and D: to `d` beneath it when given) and makes
/// `cwd` (relative to the root) the start-up directory.
inline void MapTree(const TempTree& tree, const std::string& cwd = "", const std::string& d = "") {
    DriveMap map;
    map.host[2] = tree.Host();
    if (!d.empty()) map.host[3] = tree.Host(d);
    Init(map, tree.Host(cwd));
}

}  // namespace dos::testing
