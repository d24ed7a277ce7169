/*
 * Checks that a search with the listing cache on gives the same bytes as one with it off, while
 * folders, links, mounts, the drive map or the cache file itself change between searches. The
 * fixture sets up a temporary tree, a cache folder, a drive map and a shifted clock; its
 * ExpectExact walks the tree with the cache, then without it, and compares. Process-wide counters
 * tell an answer from the cache apart from one read from the disk. Cached walks read the cache
 * file and also update it, so the order of walks within a test matters.
 */
#include "dos/listcache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "testing/stallfs_fixture.h"
#include "testing/temp_tree.h"
#include "testing/unprivileged.h"

namespace dos {
namespace {

namespace fs = std::filesystem;
using testing::TempTree;

// A walk as the search engine walks, over the listing reader: pop a folder,
// list it, write its files, push its subfolders in listing order.
std::string Walk(std::string_view spec, std::string_view letters = "C") {
    ListingReader reader(spec, ListingReader::Limits{});
    struct Entry {
        std::string dir;
        ListingReader::Folder folder;
    };
    std::vector<Entry> stack;
    // Roots start with no folder handle and are opened by name in the loop; subfolders bring the
    // handle their parent's listing gave. The stack pops from the back, so with letters "CD" drive
    // D is walked first.
    for (char letter : letters) stack.push_back({std::string{letter, ':', '\\'}, nullptr});
    std::string out;
    ListingReader::Listing listing;
    while (!stack.empty()) {
        Entry e = std::move(stack.back());
        stack.pop_back();
        if (!e.folder) e.folder = reader.Start(e.dir);
        // A folder that cannot be started or taken adds nothing to the output and the walk goes
        // on, so a folder lost to a change or a permission shows up as missing lines.
        if (!e.folder || !reader.Take(e.folder, listing)) continue;
        // Handles exist for folder items alone, so they need an index of their own: for the items
        // file, folder, folder the two folders take handles 0 and 1. Advancing it for files too
        // would pair names with the wrong handles.
        size_t next = 0;
        for (const auto& item : listing.items) {
            if (item.folder) {
                stack.push_back({e.dir + std::string(listing.Name(item)) + "\\",
                                 std::move(listing.folders[next++])});
            } else {
                out += e.dir + std::string(listing.Name(item)) + "\r\n";
            }
        }
    }
    return out;
}

// Each test has a cache folder of its own, and a clock a minute ahead, so
// that the folders it has just made count as old enough to be remembered.
class ListingCacheTest : public ::testing::Test {
protected:
    // The cache folder lies in the tree but outside c, so that writing the cache does not change a
    // folder being searched. TROVEL_NO_CACHE is cleared because a value inherited from the shell
    // would turn the cache off.
    void SetUp() override {
        tree.Add("c/");
        setenv("XDG_CACHE_HOME", tree.Host("xdg").c_str(), 1);
        unsetenv("TROVEL_NO_CACHE");
        internal::SetCacheClockOffsetForTesting(60);
        MapDrives({{'C', "c"}});
    }
    // The switch and the clock offset belong to the process, not to the fixture, and would
    // otherwise carry over into the next test.
    void TearDown() override {
        SetListingCache(false);
        internal::SetCacheClockOffsetForTesting(0);
    }
    // Takes capital letters, since the slot is counted from 'A': 'C' fills host[2]. Drives not
    // named stay unmapped, as the map starts afresh on each call.
    void MapDrives(std::initializer_list<std::pair<char, std::string>> drives) {
        DriveMap map;
        for (const auto& [letter, rel] : drives) map.host[letter - 'A'] = tree.Host(rel);
        Init(map, tree.Host("c"));
    }
    // The cache is on just for the length of the walk. The reader is local to dos::Walk and gone
    // by the time that returns, so callers can look at the cache file straight afterwards.
    std::string Walk(std::string_view spec, bool cached, std::string_view letters = "C") {
        SetListingCache(cached);
        std::string out = dos::Walk(spec, letters);
        SetListingCache(false);
        return out;
    }
    /// A walk with the cache gives the bytes one without it gives; returns
    /// how many folders it took from the cache.
    uint64_t ExpectExact(std::string_view spec, std::string_view letters = "C") {
        // The counter runs on through the whole process, so the difference is what counts. It is
        // read again before the walk without the cache, and that walk then serves as the truth to
        // compare with. The cached walk may also refresh the cache, so a second call can find more
        // answered than the first.
        const uint64_t before = internal::CacheCounts().answered;
        const std::string cached = Walk(spec, true, letters);
        const uint64_t answered = internal::CacheCounts().answered - before;
        EXPECT_EQ(cached, Walk(spec, false, letters)) << "spec " << spec;
        return answered;
    }
    std::string CacheFile() const { return tree.Host("xdg/trovel/listings"); }

    TempTree tree;
};

TEST_F(ListingCacheTest, RepeatedSearchesAreAnsweredFromTheCacheExactly) {
    // The first cached walk fills the cache, and the number it remembered is the number of folders
    // in the tree. Later walks must have exactly that many answered; the lower bound keeps the
    // test from comparing two zeros.
    testing::GenerateTree(tree, 11, 150);
    const uint64_t remembered = internal::CacheCounts().remembered;
    Walk("*", true);
    const uint64_t folders = internal::CacheCounts().remembered - remembered;
    ASSERT_GT(folders, 100u);
    // Whatever the specification: the cache holds every entry, not the matches.
    for (const char* spec : {"*", "*.txt", "*.TXT", "x*", "*.", "?0.*", "nothing"}) {
        EXPECT_EQ(ExpectExact(spec), folders) << "spec " << spec;
    }
}

// One change made between two searches, on a small tree searched once with
// the cache before it.
struct Change {
    // Shown by SCOPED_TRACE, to tell which change a failure belongs to.
    const char* what;
    std::function<void(const TempTree&)> make;
};

// Each change gets a fresh tree with its own cache, so one change cannot hide the effect of
// another. The hard cases are those that leave the listed folder itself untouched, such as a
// change to a link's target.
TEST_F(ListingCacheTest, EveryChangeBetweenTwoSearchesIsSeen) {
    const auto link = [](const TempTree& t, const std::string& target, const std::string& at) {
        fs::create_symlink(t.Host(target), t.Host(at));
    };
    const std::vector<Change> changes = {
        {"file made", [](const TempTree& t) { t.Add("c/a/new.txt"); }},
        {"file made at the root", [](const TempTree& t) { t.Add("c/new.txt"); }},
        {"file removed", [](const TempTree& t) { fs::remove(t.Host("c/a/f.txt")); }},
        {"file renamed",
         [](const TempTree& t) { fs::rename(t.Host("c/a/f.txt"), t.Host("c/a/g.txt")); }},
        {"file made hidden",
         [](const TempTree& t) { fs::rename(t.Host("c/a/f.txt"), t.Host("c/a/.f.txt")); }},
        {"folder made", [](const TempTree& t) { t.Add("c/a/n/x.txt"); }},
        {"folder removed", [](const TempTree& t) { fs::remove_all(t.Host("c/b")); }},
        {"folder renamed", [](const TempTree& t) { fs::rename(t.Host("c/b"), t.Host("c/z")); }},
        {"file in a deep folder made", [](const TempTree& t) { t.Add("c/b/d/e/new.txt"); }},
        {"file swapped for a folder",
         [](const TempTree& t) {
             // The name stays the same and the kind changes, so comparing names alone would miss
             // it.
             fs::remove(t.Host("c/a/f.txt"));
             t.Add("c/a/f.txt/inside.txt");
         }},
        {"folder swapped for a link to it",
         [link](const TempTree& t) {
             // The contents reached through c/b are the same as before, yet the entry is now a
             // link. A cache that followed the path without looking at the entry's own kind would
             // answer as if nothing had happened.
             fs::rename(t.Host("c/b"), t.Host("elsewhere"));
             link(t, "elsewhere", "c/b");
         }},
        {"link's target file becomes a folder",
         [](const TempTree& t) {
             fs::remove(t.Host("t/x"));
             t.Add("t/x/y.txt");
         }},
        {"link's target file becomes a FIFO",
         [](const TempTree& t) {
             fs::remove(t.Host("t/x"));
             ASSERT_EQ(mkfifo(t.Host("t/x").c_str(), 0600), 0);
         }},
        {"link's target goes", [](const TempTree& t) { fs::remove(t.Host("t/x")); }},
        {"link's target folder becomes a file",
         [](const TempTree& t) {
             // Without a trailing slash Add makes a file, so the link c/a/m.txt now leads to a
             // file where it led to a folder.
             fs::remove_all(t.Host("t/dir"));
             t.Add("t/dir");
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        TempTree t({"c/a/f.txt", "c/a/h.txt", "c/b/d/e/g.txt", "c/b/k.txt", "t/x", "t/dir/"});
        // Both links sit in c/a while their targets lie outside c. Changing a target therefore
        // leaves the modification time of c/a as it was, and the cache has to notice by other
        // means.
        link(t, "t/x", "c/a/l.txt");
        link(t, "t/dir", "c/a/m.txt");
        setenv("XDG_CACHE_HOME", t.Host("xdg").c_str(), 1);
        DriveMap map;
        // Slot 2 is drive C. MapDrives cannot be used here, as it maps paths in the fixture's tree
        // and not in this one.
        map.host[2] = t.Host("c");
        Init(map, t.Host("c"));
        Walk("*", true);
        EXPECT_GT(ExpectExact("*"), 0u);  // the cache is really used
        change.make(t);
        // The first check meets the cache from before the change; the second meets what the first
        // left behind, with a narrower specification. The number answered is not checked, since it
        // depends on how much of the tree the change touched.
        ExpectExact("*");
        ExpectExact("*.txt");
    }
}

TEST_F(ListingCacheTest, AFolderChangedWithinTheMarginOfItsReadIsReadAgain) {
    tree.Add({"c/a/f.txt", "c/b/g.txt"});
    // Read at once after it was made: within one tick of its last change, as
    // far as the cache can tell, so it is not remembered.
    internal::SetCacheClockOffsetForTesting(0);
    // With no offset the folders are seconds old at most. Nothing may be remembered, so the change
    // made next cannot be masked by a stale record, and the walk after it has 0 answered.
    const uint64_t remembered = internal::CacheCounts().remembered;
    Walk("*", true);
    EXPECT_EQ(internal::CacheCounts().remembered, remembered);
    tree.Add("c/a/new.txt");
    EXPECT_EQ(ExpectExact("*"), 0u);
    // Read well after its last change, it is.
    internal::SetCacheClockOffsetForTesting(60);
    Walk("*", true);
    // Three folders: the root c, c/a and c/b.
    EXPECT_EQ(ExpectExact("*"), 3u);
}

TEST_F(ListingCacheTest, AFolderTheUserCanNoLongerReadIsNotShown) {
    tree.Add({"c/open/f.txt", "c/shut/secret.txt", "c/shut/deeper/more.txt"});
    // Permission bits do not stop root, so the body has to run as an ordinary user for the chmod
    // to have an effect.
    testing::RunUnprivileged(tree, [this] {
        Walk("*", true);
        ASSERT_NE(Walk("*", true).find("secret.txt"), std::string::npos);
        // Only c/shut loses its permissions. The folder deeper below it keeps its own mode but can
        // no longer be reached, so more.txt must vanish along with secret.txt.
        ASSERT_EQ(chmod(tree.Host("c/shut").c_str(), 0), 0);
        const std::string after = Walk("*", true);
        EXPECT_EQ(after.find("secret.txt"), std::string::npos);
        EXPECT_EQ(after.find("more.txt"), std::string::npos);
        ExpectExact("*");
    });
}

TEST_F(ListingCacheTest, ACacheOfAnotherUserIsNotUsed) {
    tree.Add({"c/open/f.txt", "c/shut/secret.txt"});
    // Root's cache knows the folder that nobody may not read.
    Walk("*", true);
    ASSERT_TRUE(fs::exists(CacheFile()));
    testing::RunUnprivileged(tree, [this] {
        ASSERT_EQ(chmod(tree.Host("c/shut").c_str(), 0), 0);
        // c/open is readable to both users, so a count of 0 shows that the whole file is set aside
        // and not merely the record of the shut folder.
        EXPECT_EQ(ExpectExact("*"), 0u);
        EXPECT_EQ(Walk("*", true).find("secret.txt"), std::string::npos);
    });
}

TEST_F(ListingCacheTest, AMountOverAFolderAndItsUnmountAreSeen) {
    if (!testing::CanOwnMounts()) GTEST_SKIP() << "no mounts of the test's own (CAP_SYS_ADMIN)";
    tree.Add({"c/a/under.txt", "c/b/g.txt"});
    // Mounting happens in a child process with mounts of its own, which keeps the disk out of
    // sight of the other tests.
    testing::RunInChild([this] {
        ASSERT_TRUE(testing::OwnMounts());
        Walk("*", true);
        ASSERT_GT(ExpectExact("*"), 0u);
        ASSERT_TRUE(testing::MountSmallDisk(tree.Host("c/a"), "256k"));
        // Written through the same path, this file lands on the mounted disk, and under.txt is
        // hidden beneath it. Neither folder needs to have changed for the listing at c/a to be a
        // different one.
        tree.Add("c/a/over.txt");
        ExpectExact("*");
        EXPECT_NE(Walk("*", true).find("over.txt"), std::string::npos);
        // The old folder comes back with its times unchanged, while the cache may by now hold the
        // listing of the disk that covered it. The walk has to show under.txt again.
        ASSERT_EQ(umount(tree.Host("c/a").c_str()), 0);
        ExpectExact("*");
        EXPECT_NE(Walk("*", true).find("under.txt"), std::string::npos);
    });
}

TEST_F(ListingCacheTest, AChangedDriveMapIsFollowed) {
    tree.Add({"c/a/f.txt", "c/d/g.txt", "c/d/sub/h.txt"});
    Walk("*", true);
    // D:'s folder inside C: is a system folder of C: from now on, never
    // entered from there, though its own listing has not changed.
    MapDrives({{'C', "c"}, {'D', "c/d"}});
    EXPECT_GT(ExpectExact("*", "CD"), 0u);
    const std::string both = Walk("*", true, "CD");
    // The path is the same on the disk, but it must now show up under D: alone. Nothing on the
    // disk changed, so the cache has to apply the present drive map to what it remembered.
    EXPECT_EQ(both.find("C:\\d\\"), std::string::npos) << both;
    EXPECT_NE(both.find("D:\\sub\\h.txt"), std::string::npos) << both;
    // With D: gone, C:\d is an ordinary folder again and its files must come back under C:.
    MapDrives({{'C', "c"}});
    ExpectExact("*");
}

TEST_F(ListingCacheTest, FuseFileSystemsAreNeverRemembered) {
    tree.Add({"c/local/f.txt", "c/fuse/"});
    testing::StallFs stall;
    const std::string why = stall.Mount(tree.Host("c/fuse"), {"x.txt", "d/y.txt"});
    if (!why.empty()) GTEST_SKIP() << why;
    Walk("*", true);
    ExpectExact("*");
    // Proves that the walk really enters the FUSE folder; otherwise its absence from the cache
    // would mean nothing.
    ASSERT_NE(Walk("*", false).find("C:\\fuse\\d\\y.txt"), std::string::npos);
    internal::ListingFile file;
    ASSERT_TRUE(internal::ParseListingFile(tree.Read("xdg/trovel/listings"),
                                           internal::CredentialsNow(), file));
    // The local folders must be there, or the loop below would pass with no record to look at. The
    // search for the path as a substring covers the mount point and the folders beneath it.
    EXPECT_FALSE(file.records.empty());
    for (const auto& rec : file.records) {
        EXPECT_EQ(rec.path.find(tree.Host("c/fuse")), std::string_view::npos) << rec.path;
    }
}

// ---------------------------------------------------------------------------
// The file

TEST_F(ListingCacheTest, TheFileIsTheUsersOwnAndWrittenWhole) {
    tree.Add({"c/a/f.txt", "xdg/trovel/"});
    // The folder exists beforehand with wider permissions, so the test covers a folder found in
    // place and not just one newly made.
    ASSERT_EQ(chmod(tree.Host("xdg/trovel").c_str(), 0755), 0);
    Walk("*", true);
    struct stat st;
    ASSERT_EQ(stat(CacheFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(tree.Host("xdg/trovel").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);  // made private again
    size_t files = 0;
    // A name other than "listings" would be a temporary file that was not cleaned up.
    for (const auto& e : fs::directory_iterator(tree.Host("xdg/trovel"))) {
        EXPECT_EQ(e.path().filename(), "listings") << "left behind: " << e.path();
        ++files;
    }
    EXPECT_EQ(files, 1u);
}

// What may stand where the file should: each is ignored, the search is what
// it is without the cache, and a file of the user's own takes its place.
struct Damage {
    const char* what;
    std::function<void(const std::string& file)> make;
    // Whether a sound file is expected in that place after the next cached walk. When false, the
    // test leaves unchecked what stands there afterwards.
    bool rebuilt;
};

TEST_F(ListingCacheTest, AFileOutOfPlaceIsIgnoredAndRebuilt) {
    tree.Add({"c/a/f.txt", "c/a/g.txt", "c/b/deeper/h.txt", "elsewhere.txt"});
    Walk("*", true);
    const std::string good = tree.Read("xdg/trovel/listings");
    ASSERT_GT(good.size(), 100u);
    // A wrong name in a record: the search would list a file that is not there.
    std::string renamed = good;
    const size_t at = renamed.find("g.txt");
    ASSERT_NE(at, std::string::npos);
    // g.txt becomes q.txt, of the same length, so sizes and offsets in the file still fit and just
    // the content is wrong.
    renamed[at] = 'q';
    // Makes an action that holds its own copy of the bytes. The mode is set to 0600 so that the
    // file is refused for its content and not for being open to others.
    const auto write = [](const std::string& bytes) {
        return [bytes](const std::string& file) {
            fs::remove(file);
            std::ofstream(file, std::ios::binary) << bytes;
            chmod(file.c_str(), 0600);
        };
    };
    std::string otherVersion = good;
    otherVersion[8] = 2;
    const std::vector<Damage> damages = {
        {"empty", write(""), true},
        {"cut short", write(good.substr(0, good.size() / 2)), true},
        {"cut by one byte", write(good.substr(0, good.size() - 1)), true},
        {"a name changed", write(renamed), true},
        {"of another version", write(otherVersion), true},
        {"readable by others",
         [good](const std::string& file) {
             // The content stays good and the mode alone is wrong.
             std::ofstream(file, std::ios::binary) << good;
             chmod(file.c_str(), 0644);
         },
         true},
        {"a link to another file",
         [this](const std::string& file) {
             fs::remove(file);
             fs::create_symlink(tree.Host("elsewhere.txt"), file);
         },
         true},
        {"a FIFO",
         [](const std::string& file) {
             // Opening a FIFO for reading in the usual way waits until a writer comes, so the walk
             // would hang here if the cache did not guard against it.
             fs::remove(file);
             ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
         },
         false},
        {"a folder",
         [](const std::string& file) {
             fs::remove(file);
             fs::create_directory(file);
         },
         false},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        // Each round starts from a sound cache. remove_all is needed because the last round may
        // have left a folder here; it removes a link without touching its target.
        fs::remove_all(CacheFile());
        Walk("*", true);
        damage.make(CacheFile());
        EXPECT_EQ(ExpectExact("*"), 0u);
        // The test tree gives this file its own name as content, so other content would mean that
        // the cache wrote through the link.
        EXPECT_EQ(tree.Read("elsewhere.txt"), "elsewhere.txt");  // never written through
        internal::ListingFile file;
        if (damage.rebuilt) {
            EXPECT_TRUE(internal::ParseListingFile(tree.Read("xdg/trovel/listings"),
                                                   internal::CredentialsNow(), file));
            // The walk that met the damage wrote the new file, so this one can be answered from
            // it.
            EXPECT_GT(ExpectExact("*"), 0u);
        }
    }
}

// Records keep their entries in the order the folder gave them; a search puts
// what it takes in listing order, and a record that names an entry twice (a
// file the program never writes) is read from the disk again.
TEST_F(ListingCacheTest, ARecordNamingAnEntryTwiceIsReadAgain) {
    tree.Add({"c/a/f.txt", "c/a/g.txt", "c/a/sub/h.txt", "c/b/i.txt"});
    Walk("*", true);
    internal::ListingFile file;
    ASSERT_TRUE(internal::ParseListingFile(tree.Read("xdg/trovel/listings"),
                                           internal::CredentialsNow(), file));
    std::string records;
    bool doubled = false;
    for (const auto& rec : file.records) {
        if (rec.path == tree.Host("c/a")) {
            // Entries and count are doubled together: f.txt, g.txt and sub make 3 entries, written
            // back as 6. The record stays well formed, so it is the repeated names that must be
            // noticed.
            const std::string twice = std::string(rec.entries) + std::string(rec.entries);
            internal::EncodeRecord(records, rec.group, rec.path, rec.stamp, rec.count * 2, twice);
            doubled = true;
        } else {
            internal::EncodeRecord(records, rec.group, rec.path, rec.stamp, rec.count, rec.entries);
        }
    }
    ASSERT_TRUE(doubled);
    fs::remove(CacheFile());
    std::ofstream(CacheFile(), std::ios::binary)
        << internal::EncodeListingFile(file.credentials, records, file.groups);
    // A new file gets its mode from the umask and might be readable by others, which would have
    // the whole file ignored instead of the one record.
    ASSERT_EQ(chmod(CacheFile().c_str(), 0600), 0);
    EXPECT_GT(ExpectExact("*"), 0u);  // the other folders still answered
}

TEST_F(ListingCacheTest, ACacheFolderOfAnotherUserTurnsItOff) {
    tree.Add({"c/a/f.txt", "xdg/trovel/"});
    // Giving a folder to another user needs root.
    ASSERT_EQ(chown(tree.Host("xdg/trovel").c_str(), testing::kNobodyUid, testing::kNobodyGid), 0);
    EXPECT_EQ(ExpectExact("*"), 0u);
    Walk("*", true);
    EXPECT_FALSE(fs::exists(CacheFile()));
}

TEST_F(ListingCacheTest, TwoProgramsSearchingAtOnceLeaveAWholeFile) {
    testing::GenerateTree(tree, 5, 120);
    // Taken before the fork, so both children compare with the same result.
    const std::string expected = Walk("*", false);
    std::vector<pid_t> children;
    for (int child = 0; child < 2; ++child) {
        const pid_t pid = fork();
        if (pid == 0) {
            bool same = true;
            // After a first difference the remaining runs are skipped, and the exit status carries
            // the verdict to the parent.
            for (int run = 0; run < 8; ++run) same = same && Walk("*", true) == expected;
            // _exit skips destructors and exit handlers, which would otherwise act in the child on
            // things the parent still uses.
            _exit(same ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a child's results differ";
    }
    internal::ListingFile file;
    EXPECT_TRUE(internal::ParseListingFile(tree.Read("xdg/trovel/listings"),
                                           internal::CredentialsNow(), file));
    EXPECT_GT(ExpectExact("*"), 0u);
}

TEST_F(ListingCacheTest, PastItsLimitTheDrivesSearchedLeastRecentlyGo) {
    testing::GenerateTree(tree, 3, 30);
    for (const char* drive : {"d", "e"}) {
        // Copies of one tree give records of nearly the same size for each drive, which the limit
        // below relies on. Links are copied as links.
        fs::copy(tree.Host("c"), tree.Host(drive),
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    MapDrives({{'C', "c"}, {'D', "d"}, {'E', "e"}});
    Walk("*", true, "C");
    const uint64_t one = fs::file_size(CacheFile());
    // Room for two trees and some slack, but not for three. If one tree took 40000 bytes, the
    // limit would be 96384: two need about 80000, three about 120000.
    internal::SetCacheLimitForTesting(one * 2 + 16 * 1024);
    Walk("*", true, "D");
    Walk("*", true, "E");
    internal::SetCacheLimitForTesting(0);
    internal::ListingFile file;
    ASSERT_TRUE(internal::ParseListingFile(tree.Read("xdg/trovel/listings"),
                                           internal::CredentialsNow(), file));
    std::vector<std::string> roots;
    for (const auto& g : file.groups) roots.push_back(g.root);
    // Groups stand with the latest search first: E, then D. C was searched first and had to go.
    EXPECT_EQ(roots, (std::vector<std::string>{tree.Host("e"), tree.Host("d")}));
    // The trees kept are answered; the one dropped is read, and exactly.
    EXPECT_GT(ExpectExact("*", "E"), 0u);
    EXPECT_EQ(ExpectExact("*", "C"), 0u);
}

TEST_F(ListingCacheTest, OffUnlessAProgramTurnsItOnAndTheEnvironmentLetsIt) {
    tree.Add("c/a/f.txt");
    EXPECT_FALSE(ListingCacheOn());
    Walk("*", false);
    EXPECT_FALSE(fs::exists(tree.Host("xdg")));
    // The variable wins over SetListingCache(true): not even the cache folder is made.
    setenv("TROVEL_NO_CACHE", "1", 1);
    Walk("*", true);
    EXPECT_FALSE(fs::exists(tree.Host("xdg")));
    unsetenv("TROVEL_NO_CACHE");
    Walk("*", true);
    EXPECT_TRUE(fs::exists(CacheFile()));
}

// What the programs ask the environment before they turn the cache on.
TEST_F(ListingCacheTest, TheEnvironmentAsksForItWithAnythingButEmptyOrZero) {
    const char* const old = std::getenv("TROVEL_CACHE");
    // Copied, because setenv may change or free the text that getenv pointed to. Afterwards the
    // pointer serves just to tell an unset variable from an empty one.
    const std::string saved = old != nullptr ? old : "";
    unsetenv("TROVEL_CACHE");
    EXPECT_FALSE(ListingCacheAskedFor());
    for (const auto& [value, asked] : std::vector<std::pair<const char*, bool>>{
             {"", false}, {"0", false}, {"1", true}, {"yes", true}, {"00", true}}) {
        // Just the exact text "0" counts as zero, so "00" turns the cache on.
        setenv("TROVEL_CACHE", value, 1);
        EXPECT_EQ(ListingCacheAskedFor(), asked) << "TROVEL_CACHE=" << value;
    }
    if (old != nullptr) {
        setenv("TROVEL_CACHE", saved.c_str(), 1);
    } else {
        unsetenv("TROVEL_CACHE");
    }
}

}  // namespace
}  // namespace dos
