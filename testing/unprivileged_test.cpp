/*
 * Exercises the forked-check helper from both sides: one test relies on file modes truly binding
 * in the child, the other makes checks fail, abort and throw, and expects each outcome back as a
 * nonfatal failure of the calling test.
 */
#include "testing/unprivileged.h"

#include <gtest/gtest-spi.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>

namespace dos {
namespace {

using testing::RunUnprivileged;
using testing::TempTree;

TEST(RunUnprivileged, PermissionsBindTheCheck) {
    TempTree tree({"ro.txt", "locked/"});
    chmod(tree.Host("ro.txt").c_str(), 0444);
    chmod(tree.Host("locked").c_str(), 0555);
    RunUnprivileged(tree, [&] {
        EXPECT_NE(geteuid(), 0u);
        EXPECT_LT(open(tree.Host("ro.txt").c_str(), O_WRONLY), 0);
        // Mode 0555 has no write bit, so even the folder's owner cannot create an entry in it.
        EXPECT_LT(open(tree.Host("locked/new").c_str(), O_WRONLY | O_CREAT, 0666), 0);
        // The tree itself stays the user's to change.
        EXPECT_EQ(mkdir(tree.Host("mine").c_str(), 0755), 0);
    });
    EXPECT_TRUE(tree.Exists("mine"));
}

// The checks below fail on purpose; the tree lives outside them because
// EXPECT_NONFATAL_FAILURE takes no local variables.
const TempTree* g_tree = nullptr;

TEST(RunUnprivileged, ReportsWhatFailsInTheChild) {
    TempTree tree;
    g_tree = &tree;
    EXPECT_NONFATAL_FAILURE(RunUnprivileged(*g_tree, [] { EXPECT_EQ(1, 2) << "seen by the test"; }),
                            "seen by the test");
    // ASSERT_TRUE is fatal only in the child; the parent reports it again with ADD_FAILURE_AT,
    // which is nonfatal.
    EXPECT_NONFATAL_FAILURE(
        RunUnprivileged(*g_tree, [] { ASSERT_TRUE(false) << "a fatal one too"; }),
        "a fatal one too");
    // An abort sends no result record, so this failure comes from the wait status alone.
    EXPECT_NONFATAL_FAILURE(RunUnprivileged(*g_tree, [] { std::abort(); }), "signal");
    EXPECT_NONFATAL_FAILURE(RunUnprivileged(*g_tree, [] { throw std::runtime_error("thrown"); }),
                            "thrown");
    g_tree = nullptr;
}

}  // namespace
}  // namespace dos
