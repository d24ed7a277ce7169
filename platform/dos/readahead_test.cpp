#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "dos/internal.h"
#include "testing/temp_tree.h"
#include "testing/unprivileged.h"

// Allocations on threads other than the test's own fail while this is set:
// a helper thread short of memory.
std::atomic<bool> g_helpersShortOfMemory{false};
thread_local bool t_testThread = false;

void* operator new(size_t size) {
    if (g_helpersShortOfMemory.load(std::memory_order_relaxed) && !t_testThread) {
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Every form that the library frees with the delete below takes its memory
// from malloc too (a sort's temporary buffer comes from the nothrow form).
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    if (g_helpersShortOfMemory.load(std::memory_order_relaxed) && !t_testThread) return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}
// The compiler takes these frees for frees of memory from new, which is
// what this new's malloc gives.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace dos {
namespace {

using testing::MapTree;
using testing::OpenDescriptors;
using testing::TempTree;

// A walk over a stack of folders as the search engine walks: pop a folder,
// list it, write its files, push its subfolders in listing order.
// With `cancel`, the helpers do every read and the walk only waits, ready to
// stop. `unread` counts the folders that could not be read for want of the
// program's resources.
std::string ReaderWalk(std::string_view start, std::string_view spec,
                       const ListingReader::Limits& limits,
                       const std::atomic<bool>* cancel = nullptr, int* unread = nullptr) {
    ListingReader reader(spec, limits, cancel);
    std::vector<std::pair<std::string, ListingReader::Folder>> stack;
    stack.emplace_back(start, reader.Start(start));
    std::string out;
    ListingReader::Listing listing;
    while (!stack.empty()) {
        auto [dir, folder] = std::move(stack.back());
        stack.pop_back();
        bool shortOfResources = false;
        if (!folder || !reader.Take(folder, listing, &shortOfResources)) {
            if (shortOfResources && unread) ++*unread;
            continue;
        }
        size_t next = 0;
        for (const auto& item : listing.items) {
            std::string name(listing.Name(item));
            if (item.folder) {
                stack.emplace_back(dir + name + "\\", std::move(listing.folders[next++]));
            } else {
                out += dir + name + "\n";
            }
        }
    }
    return out;
}

// The same walk with find-first and find-next, one listing at a time: the
// files that match with mask 0x01, then every subfolder with mask 0x10.
std::string FindWalk(std::string_view start, std::string_view spec) {
    std::vector<std::string> stack{std::string(start)};
    std::string out;
    while (!stack.empty()) {
        const std::string dir = std::move(stack.back());
        stack.pop_back();
        FindRecord rec;
        for (unsigned rc = FindFirst(dir + std::string(spec), kAttrReadOnly, rec); rc == 0;
             rc = FindNext(rec)) {
            if (rec.name.find('\\') == std::string::npos) out += dir + rec.name + "\n";
        }
        for (unsigned rc = FindFirst(dir + "*.*", kAttrSubdir, rec); rc == 0; rc = FindNext(rec)) {
            if ((rec.attrib & kAttrSubdir) && rec.name.find('\\') == std::string::npos) {
                stack.push_back(dir + rec.name + "\\");
            }
        }
    }
    return out;
}

// Every way of reading ahead gives the single-thread walk's lines, in its order.
TEST(ListingReader, SameLinesAsOneListingAtATime) {
    TempTree tree;
    testing::GenerateTree(tree, 7, 400);
    std::filesystem::create_symlink("/dev/null", tree.Host("c/device.txt"));  // a system entry
    MapTree(tree);
    const ListingReader::Limits limits[] = {
        {0, 512, 1 << 20, 128},  // the walk reads everything itself
        {1, 512, 1 << 20, 128},
        {4, 512, 1 << 20, 128},
        {3, 1, 1, 1},               // one listing ahead, one handle kept
        {2, 4, 1 << 20, 0},         // no handle kept: every folder opened from the top
        {4, 512, 1 << 20, 128, 4},  // every helper at work, as on a disk
        {4, 512, 1 << 20, 128, 0},  // helpers only once reads wait on the disk
        // Reads taken to wait on the disk: the walk waits for the helpers
        // instead of reading ahead itself.
        {4, 512, 1 << 20, 128, 4, 4096, 1 << 22, true},
        {3, 1, 1, 1, 3, 2, 1, true},  // two listings ahead, one handle kept
    };
    for (const char* spec : {"*.txt", "*", "b?.TXT"}) {
        const std::string want = FindWalk("C:\\c\\", spec);
        ASSERT_NE(want, "");
        for (const auto& l : limits) {
            SCOPED_TRACE(::testing::Message()
                         << spec << " readers " << l.readers << " listings " << l.listings
                         << " handles " << l.handles << " at work " << l.cachedReaders
                         << " waiting " << l.readsWait);
            EXPECT_EQ(ReaderWalk("C:\\c\\", spec, l), want);
            // A walk that can be cancelled leaves every read to the helpers.
            const std::atomic<bool> cancel{false};
            EXPECT_EQ(ReaderWalk("C:\\c\\", spec, l, &cancel), want) << "cancellable";
        }
    }
}

// Folders that cannot be opened or read list nothing, in every way of reading.
TEST(ListingReader, UnreadableFoldersListNothing) {
    TempTree tree;
    testing::GenerateTree(tree, 9, 150);
    tree.Add({"c/closed/inside.txt", "c/closed/deeper/x.txt", "c/noread/y.txt", "c/open.txt"});
    MapTree(tree);
    chmod(tree.Host("c/closed").c_str(), 0);     // cannot be opened
    chmod(tree.Host("c/noread").c_str(), 0333);  // opened for search, not read
    testing::RunUnprivileged(tree, [] {
        const std::string want = FindWalk("C:\\c\\", "*.txt");
        EXPECT_NE(want.find("C:\\c\\open.txt\n"), std::string::npos);
        EXPECT_EQ(want.find("closed"), std::string::npos);
        EXPECT_EQ(want.find("noread"), std::string::npos);
        for (unsigned readers : {0u, 1u, 3u}) {
            SCOPED_TRACE(readers);
            EXPECT_EQ(ReaderWalk("C:\\c\\", "*.txt", {readers, 512, 1 << 20, 128}), want);
        }
    });
}

// Nothing stays open after a walk, a cancelled one included, and while it
// runs the folders kept open stay within the cap.
TEST(ListingReader, LeavesNothingOpen) {
    TempTree tree;
    testing::GenerateTree(tree, 3, 300);
    MapTree(tree);
    const size_t before = OpenDescriptors();
    ReaderWalk("C:\\c\\", "*", {3, 512, 1 << 20, 8});
    EXPECT_EQ(OpenDescriptors(), before);
    ReaderWalk("C:\\c\\", "*", {3, 512, 1 << 20, 8, 3, 4096, 1 << 22, true});
    EXPECT_EQ(OpenDescriptors(), before);

    std::atomic<bool> cancel{false};
    {
        ListingReader reader("*", {4, 512, 1 << 20, 8}, &cancel);
        ListingReader::Listing listing;
        ASSERT_TRUE(reader.Take(reader.Start("C:\\c\\"), listing));
        ListingReader::Folder sub = listing.folders.at(0);
        ASSERT_TRUE(reader.Take(sub, listing));
        // Kept handles, helpers' handles in use, and the test's own.
        EXPECT_LE(OpenDescriptors(), before + 8 + 4 + 1);
        cancel = true;
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

// A helper that runs out of memory in the middle of a read lets no exception
// out of its thread (that would end the program): its folder is reported as
// one the program was too short of resources to read, and the walk goes on.
TEST(ListingReader, AHelperShortOfMemoryEndsNothing) {
    TempTree tree;
    testing::GenerateTree(tree, 7, 400);
    MapTree(tree);
    const std::string want = FindWalk("C:\\c\\", "*");
    t_testThread = true;
    g_helpersShortOfMemory = true;
    const std::atomic<bool> cancel{false};
    int unread = 0;
    const std::string got = ReaderWalk("C:\\c\\", "*", {2, 4, 1 << 20, 8}, &cancel, &unread);
    g_helpersShortOfMemory = false;
    t_testThread = false;
    EXPECT_GT(unread, 0);
    EXPECT_LT(got.size(), want.size());
}

// A folder swapped for a link to a folder elsewhere after its parent was
// listed is not entered.
TEST(ListingReader, AFolderSwappedForALinkIsNotEntered) {
    TempTree tree({"c/sub/in.txt", "outside/secret.txt"});
    MapTree(tree);
    ListingReader reader("*", {0, 512, 1 << 20, 128});
    ListingReader::Listing listing;
    ASSERT_TRUE(reader.Take(reader.Start("C:\\c\\"), listing));
    ASSERT_EQ(listing.folders.size(), 1u);
    ListingReader::Folder sub = listing.folders[0];
    std::filesystem::rename(tree.Host("c/sub"), tree.Host("moved"));
    std::filesystem::create_directory_symlink(tree.Host("outside"), tree.Host("c/sub"));
    EXPECT_FALSE(reader.Take(sub, listing));
    EXPECT_TRUE(listing.items.empty());
}

// Deeper than any host path can name: every folder is opened from its parent.
TEST(ListingReader, AnyDepth) {
    TempTree tree;
    testing::MakeDeepTree(tree.Host(), 200, 10);
    MapTree(tree);
    const std::string lines = ReaderWalk("C:\\", "f.txt", {2, 512, 1 << 20, 4});
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 20);
    EXPECT_GT(lines.rfind('\n', lines.size() - 2), 200u * 30);
    testing::RemoveDeepTree(tree.Host(), 200);
}

}  // namespace
}  // namespace dos
