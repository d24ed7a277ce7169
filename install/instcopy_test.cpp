/*
 * Runs copy_files and copy_file on real host files standing for drives A: and C:, then checks the
 * exit status, the listing bytes and what arrived. Listing opens the output, hands it to the copy
 * and reads it back from disk.
 */
#include "install/instcopy.h"

#include "testing/installer_fixture.h"

namespace install::test {
namespace {

class CopyTest : public InstallTest {
protected:
    // Runs `run` with a listing file in C:\ and returns the listing.
    template <typename Run>
    std::string Listing(Run run, int& status) {
        dos::TextFile out;
        // The listing goes to C:, so a "*.*" search of A: cannot pick it up.
        EXPECT_TRUE(out.Open("C:\\LISTING", dos::TextFile::Mode::kWrite));
        status = run(out);
        // Closed before the read, so that text still buffered reaches the disk.
        out.Close();
        return ReadHostFile(C() / "LISTING");
    }
};

TEST_F(CopyTest, CopiesOrdinaryFilesWithTheirBitsAndListsThem) {
    // Split after \x7f because E would count as another hex digit; the length 6 keeps the bytes
    // from the NUL on.
    WriteHostFile(A() / "b.exe", std::string("\x7f"
                                             "ELF\0\1",
                                             6));
    fs::permissions(A() / "b.exe", fs::perms::owner_all | fs::perms::others_exec);
    WriteHostFile(A() / "A.TXT", "text\r\n");
    WriteHostFile(A() / ".secret", "hidden");
    fs::create_directories(A() / "DIR");
    fs::create_directories(C() / "DEST");
    // Longer than the new 6 bytes, so an overwrite that failed to truncate would leave a tail.
    WriteHostFile(C() / "DEST" / "A.TXT", "older and longer content");

    int status = -1;
    std::string listing =
        Listing([](dos::TextFile& out) { return copy_files("*.*", "C:\\DEST", out); }, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(listing, "A.TXT\r\nb.exe\r\n        2 file(s) copied\r\n");
    EXPECT_EQ(ReadHostFile(C() / "DEST" / "A.TXT"), "text\r\n");
    EXPECT_EQ(ReadHostFile(C() / "DEST" / "b.exe"), std::string("\x7f"
                                                                "ELF\0\1",
                                                                6));
    EXPECT_EQ(fs::status(C() / "DEST" / "b.exe").permissions(),
              fs::perms::owner_all | fs::perms::others_exec);
    EXPECT_FALSE(fs::exists(C() / "DEST" / ".secret"));
    EXPECT_FALSE(fs::exists(C() / "DEST" / "DIR"));
}

TEST_F(CopyTest, FailuresAreReported) {
    fs::create_directories(C() / "DEST");
    int status = 0;
    // A: is still empty, so neither counter moves and copy_files returns 1.
    std::string listing =
        Listing([](dos::TextFile& out) { return copy_files("*.*", "C:\\DEST", out); }, status);
    EXPECT_NE(status, 0) << "nothing to copy is no success";
    EXPECT_NE(listing.find("0 file(s) copied"), std::string::npos);

    WriteHostFile(A() / "SAME.BAT", "keep me\r\n");
    // The names differ only in case and mean one DOS file.
    listing = Listing(
        [](dos::TextFile& out) { return copy_file("A:\\SAME.BAT", "a:\\same.bat", out); }, status);
    EXPECT_NE(status, 0) << "a file is never copied onto itself";
    EXPECT_EQ(ReadHostFile(A() / "SAME.BAT"), "keep me\r\n");

    listing = Listing(
        [](dos::TextFile& out) { return copy_file("A:\\SAME.BAT", "C:\\DEST\\S.VLM", out); },
        status);
    EXPECT_EQ(status, 0);
    // Unlike copy_files, copy_file lists no name on success.
    EXPECT_EQ(listing, "        1 file(s) copied\r\n");
}

}  // namespace
}  // namespace install::test
