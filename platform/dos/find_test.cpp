/*
 * Builds real folders, links and pipes in a temporary tree, maps drives onto it and checks what
 * find-first and find-next list there. List flattens a whole run into one string, so a single
 * comparison covers names, attributes and order. The fixture builds its tree anew for each of its
 * tests; the other tests make their own and map it before the first listing, because the drive map
 * is process-wide state.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "dos/internal.h"
#include "testing/temp_tree.h"
#include "testing/unprivileged.h"

namespace dos {
namespace {

using testing::MapTree;
using testing::TempTree;

// Every entry of one find-first / find-next run, each name followed by its
// attributes in brackets: "d" directory, "h" hidden, "s" system.
std::string List(std::string_view pattern, unsigned mask) {
    // An empty result stands for a failed search and for one without a match alike, since both end
    // the loop before the first name.
    std::string out;
    FindRecord rec;
    for (unsigned rc = FindFirst(pattern, mask, rec); rc == 0; rc = FindNext(rec)) {
        if (!out.empty()) out += ' ';
        out += rec.name;
        std::string flags;
        if (rec.attrib & kAttrSubdir) flags += 'd';
        if (rec.attrib & kAttrHidden) flags += 'h';
        if (rec.attrib & kAttrSystem) flags += 's';
        if (!flags.empty()) out += "[" + flags + "]";
    }
    return out;
}

// One folder with an entry of every kind the attribute table names.
class FindTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* p :
             {"root/b.txt", "root/A.TXT", "root/a.txt", "root/_last", "root/.hidden", "root/.hdir/",
              "root/Sub/", "root/other/", "root/proc/", "root/Sub/deep.txt", "outside/",
              // No DOS path names these: never listed.
              "root/back\\slash.txt", "root/back\\slash/"}) {
            tree_.Add(p);
        }
        // Classify rejects a link to a folder whatever the mask, so dirlink belongs in none of the
        // expected lists.
        std::filesystem::create_directory_symlink(tree_.Host("outside"),
                                                  tree_.Host("root/dirlink"));
        std::filesystem::create_symlink(tree_.Host("root/b.txt"), tree_.Host("root/filelink"));
        // The stat that follows this link fails, and Classify then keeps the entry as a plain file
        // without attributes.
        std::filesystem::create_symlink(tree_.Host("gone"), tree_.Host("root/dangling"));
        ASSERT_EQ(mkfifo(tree_.Host("root/pipe").c_str(), 0600), 0);
        std::filesystem::create_symlink(tree_.Host("root/pipe"), tree_.Host("root/pipelink"));
        std::filesystem::create_symlink("/dev/null", tree_.Host("root/devlink"));
        DriveMap map;
        map.host[2] = tree_.Host("root");
        map.host[3] = tree_.Host("root/other");  // another drive's root inside C:
        Init(map, tree_.Host("root"));
        internal::AddSystemDirectory(tree_.Host("root/proc"));  // as a pseudo mount point
    }
    TempTree tree_;
};

TEST_F(FindTest, MasksAdmitWhatTheAttributeTableSays) {
    struct Case {
        unsigned mask;
        const char* listed;
    };
    // An entry passes when it has no hidden, system or folder bit that the mask lacks. proc
    // carries 0x10 and 0x04: mask 0x10 leaves 0x04 over and drops it, 0x14 admits it. 0x01 is none
    // of these bits, so it lists the same as 0x00. _last follows Sub because letters compare as
    // upper case: S is 0x53, the underscore 0x5F.
    const Case cases[] = {
        {0x00, "A.TXT a.txt b.txt dangling filelink _last"},
        {0x01, "A.TXT a.txt b.txt dangling filelink _last"},
        {0x10, "A.TXT a.txt b.txt dangling filelink Sub[d] _last"},
        {0x02, ".hidden[h] A.TXT a.txt b.txt dangling filelink _last"},
        {0x12, ".hdir[dh] .hidden[h] A.TXT a.txt b.txt dangling filelink Sub[d] _last"},
        {0x04, "A.TXT a.txt b.txt dangling devlink[s] filelink pipe[s] pipelink[s] _last"},
        {0x14,
         "A.TXT a.txt b.txt dangling devlink[s] filelink other[ds] pipe[s] pipelink[s] proc[ds] "
         "Sub[d] _last"},
        {0x16,
         ".hdir[dh] .hidden[h] A.TXT a.txt b.txt dangling devlink[s] filelink other[ds] pipe[s] "
         "pipelink[s] proc[ds] Sub[d] _last"},
    };
    for (const Case& c : cases) {
        // The mask is printed in decimal: a failure for 0x16 reads "mask 22".
        EXPECT_EQ(List("C:\\*.*", c.mask), c.listed) << "mask " << c.mask;
    }
}

TEST_F(FindTest, PatternPicksTheFolderAndTheNames) {
    EXPECT_EQ(List("C:\\*.TXT", 0x10), "A.TXT a.txt b.txt");
    EXPECT_EQ(List("c:\\sub\\*.*", 0x10), "deep.txt");   // folder found ignoring case
    EXPECT_EQ(List("Sub\\DEEP.TXT", 0x01), "deep.txt");  // relative to C:'s directory
    EXPECT_EQ(List("C:*.", 0x10), "dangling filelink Sub[d] _last");
    EXPECT_EQ(List("D:\\*.*", 0x10), "");  // another drive's root: empty, but readable

    // The failures differ in cause: no match, a missing folder, an unmapped drive, an empty
    // wildcard, and a file used as a folder. FindFirst drops the record's state before anything
    // else, so the FindNext at the end has nothing to continue.
    FindRecord rec;
    EXPECT_NE(FindFirst("C:\\*.DOC", 0x10, rec), 0u);
    EXPECT_NE(FindFirst("C:\\Missing\\*.*", 0x10, rec), 0u);
    EXPECT_NE(FindFirst("Q:\\*.*", 0x10, rec), 0u);
    EXPECT_NE(FindFirst("C:\\Sub\\", 0x10, rec), 0u);
    EXPECT_NE(FindFirst("C:\\b.txt\\*.*", 0x10, rec), 0u);
    EXPECT_NE(FindNext(rec), 0u);
}

TEST_F(FindTest, TwoEnumerationsDoNotDisturbEachOther) {
    // The position lives in each record's own state. The read buffer is shared by the thread, but
    // FindFirst has copied the names out of it before it returns.
    FindRecord outer, inner;
    std::string seen;
    for (unsigned rc = FindFirst("C:\\*.TXT", 0, outer); rc == 0; rc = FindNext(outer)) {
        seen += outer.name + ":";
        for (unsigned r2 = FindFirst("C:\\Sub\\*.*", 0, inner); r2 == 0; r2 = FindNext(inner)) {
            seen += inner.name + " ";
        }
    }
    EXPECT_EQ(seen, "A.TXT:deep.txt a.txt:deep.txt b.txt:deep.txt ");
}

TEST(Find, AFolderMadeAnewIsReadAfresh) {
    TempTree tree({"X/sub/old.txt"});
    MapTree(tree);
    EXPECT_EQ(List("C:\\X\\*.*", 0x10), "sub[d]");
    EXPECT_EQ(List("C:\\X\\sub\\*.*", 0x10), "old.txt");
    std::filesystem::remove_all(tree.Host("X"));
    tree.Add("X/sub/new.txt");
    EXPECT_EQ(List("C:\\X\\sub\\*.*", 0x10), "new.txt");
    std::filesystem::remove_all(tree.Host("X/sub"));
    EXPECT_EQ(List("C:\\X\\sub\\*.*", 0x10), "");
}

// Following loop fails, so it is listed as a plain file, while up resolves to a folder and is left
// out.
TEST(Find, ALinkLoopIsAFileThatLeadsNowhere) {
    TempTree tree({"d/"});
    std::filesystem::create_symlink("loop", tree.Host("d/loop"));
    std::filesystem::create_directory_symlink("..", tree.Host("d/up"));
    MapTree(tree);
    EXPECT_EQ(List("C:\\d\\*.*", 0x16), "loop");
    FindRecord rec;
    EXPECT_NE(FindFirst("C:\\d\\loop\\*.*", 0x16, rec), 0u);
    EXPECT_EQ(ChDir("C:\\d\\loop"), -1);
}

TEST(Find, ListsNamesThatAreNotUtf8AsStored) {
    TempTree tree({"ok.txt"});
    const std::string odd = "bad\xFF\xFE.txt";
    tree.Write(odd, "x");
    MapTree(tree);
    EXPECT_EQ(List("C:\\*.txt", 0), odd + " ok.txt");
    // The two question marks cover the two stray bytes, one each.
    EXPECT_EQ(List("C:\\bad??.txt", 0), odd);
}

TEST(Find, AnUnreadableFolderListsNothing) {
    TempTree tree({"locked/file.txt"});
    MapTree(tree);
    EXPECT_EQ(List("C:\\*.*", 0x10), "locked[d]");
    // Mode 0 does not stop root from reading the folder, hence the unprivileged run below.
    chmod(tree.Host("locked").c_str(), 0);
    testing::RunUnprivileged(tree, [&] {
        FindRecord rec;
        EXPECT_NE(FindFirst("C:\\locked\\*.*", 0x16, rec), 0u);
    });
    chmod(tree.Host("locked").c_str(), 0755);
}

TEST(Find, ServesALargeFolderInOrder) {
    TempTree tree;
    // Created in descending order, so sorted output cannot come from creation order. With 24-byte
    // records up to f999 and 32-byte ones above, the folder takes about 88000 bytes, more than one
    // 64 KiB read.
    for (int i = 2999; i >= 0; --i) tree.Add("big/f" + std::to_string(i));
    MapTree(tree);
    FindRecord rec;
    int count = 0;
    std::string prev;
    for (unsigned rc = FindFirst("C:\\big\\*", 0, rec); rc == 0; rc = FindNext(rec)) {
        // Strictly less also catches a name served twice. The order is by character, not by
        // number: f10 comes before f2.
        EXPECT_LT(CompareNames(prev, rec.name), 0) << prev << " then " << rec.name;
        prev = rec.name;
        ++count;
    }
    EXPECT_EQ(count, 3000);
}

// A CD without Rock Ridge shows names with a version suffix; DOS never saw
// it. Listed and looked up without it; where a name is there with and without
// one, the plain entry is the one, else the highest version.
TEST(Find, IsoVersionSuffixesAreNoPartOfTheName) {
    TempTree tree({"cd/INSTALL.DAT;1", "cd/TV.;1", "cd/BOTH", "cd/BOTH;1", "cd/MULTI.TXT;1",
                   "cd/MULTI.TXT;2", "cd/NOTE;X", "cd/ZERO;0", "cd/BIG;32768", "cd/SUB;1/"});
    MapTree(tree);
    // Only a valid version is cut off: 0 and 32768 lie just outside the range 1 to 32767, and X is
    // no number. TV.;1 loses its trailing dot as well.
    EXPECT_EQ(List("C:\\cd\\*.*", 0x10),
              "BIG;32768 BOTH INSTALL.DAT MULTI.TXT NOTE;X SUB[d] TV ZERO;0");
    EXPECT_EQ(List("C:\\cd\\*.DAT", 0), "INSTALL.DAT");
    EXPECT_EQ(List("C:\\cd\\TV.*", 0), "TV");

    struct Case {
        const char* dos;
        const char* host;  // under cd/
    };
    // ToHostPath succeeds for missing names too, so new.txt and NOTE come back as spelt, new.txt
    // beneath the folder found as SUB;1.
    const Case cases[] = {
        {"C:\\cd\\INSTALL.DAT", "INSTALL.DAT;1"},
        {"C:\\CD\\install.dat", "INSTALL.DAT;1"},
        {"C:\\cd\\tv", "TV.;1"},
        {"C:\\cd\\both", "BOTH"},
        {"C:\\cd\\BOTH;1", "BOTH;1"},  // spelt out, the entry itself
        {"C:\\cd\\multi.txt", "MULTI.TXT;2"},
        {"C:\\cd\\sub\\new.txt", "SUB;1/new.txt"},
        {"C:\\cd\\NOTE", "NOTE"},  // not a version: no entry
    };
    for (const Case& c : cases) {
        std::string host;
        ASSERT_TRUE(ToHostPath(c.dos, host)) << c.dos;
        EXPECT_EQ(host, tree.Host(std::string("cd/") + c.host)) << c.dos;
    }
    TextFile f;
    ASSERT_TRUE(f.Open("C:\\CD\\INSTALL.DAT", TextFile::Mode::kRead));
    f.Close();
}

}  // namespace
}  // namespace dos
