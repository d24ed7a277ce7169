#include "finder/core/resultpath.h"

#include <gtest/gtest.h>

#include "testing/search_fixture.h"

namespace {

TEST(ResultPath, ResultLinesGoBackToTheirHostFiles) {
    TempTree tree({"c/NOTES/todo.txt", "c/my docs/a b .txt", "c/Mixed/File.TXT", "d/x/d.txt",
                   "d/Two/", "d/TWO/"});
    tree.Write("c/caf\xE9.txt", "latin-1 name");
    tree.Write("c/line\nfeed.txt", "a line feed in its name");
    SetUpDrives(tree, {"C=c", "D=d"}, "c");
    const std::string c = tree.Host("c");
    const std::string d = tree.Host("d");

    struct Case {
        std::string line;
        bool ok;
        std::string host;
    } cases[] = {
        // Drive letters name the mapped folders; the line end may be there or not.
        {"C:\\NOTES\\todo.txt\r\n", true, c + "/NOTES/todo.txt"},
        {"C:\\NOTES\\todo.txt", true, c + "/NOTES/todo.txt"},
        {"D:\\x\\d.txt\n", true, d + "/x/d.txt"},
        // A lower-case drive letter, as a settings file may hold it.
        {"d:\\x\\d.txt\r\n", true, d + "/x/d.txt"},
        // Case is looked up on the host; a missing name keeps its case.
        {"C:\\notes\\TODO.TXT\r\n", true, c + "/NOTES/todo.txt"},
        {"C:\\MIXED\\file.txt\r\n", true, c + "/Mixed/File.TXT"},
        {"C:\\NOTES\\gone.txt\r\n", true, c + "/NOTES/gone.txt"},
        // Blanks inside and at the end of names are kept.
        {"C:\\my docs\\a b .txt\r\n", true, c + "/my docs/a b .txt"},
        // Bytes that are not UTF-8 pass unchanged.
        {"C:\\caf\xE9.txt\r\n", true, c + "/caf\xE9.txt"},
        // Two folders differing only in case: no guess, the case as written.
        {"D:\\two\\f.txt\r\n", true, d + "/two/f.txt"},
        // A control code in a name, shown as the code page's picture.
        {"C:\\line\xE2\x97\x99"
         "feed.txt\r\n",
         true, c + "/line\nfeed.txt"},
        // Not a result line.
        {"No Files Found", false, ""},
        {"", false, ""},
        {"\r\n", false, ""},
        {"NOTES\\todo.txt", false, ""},
        {"C:NOTES\\todo.txt", false, ""},
        {"1:\\x", false, ""},
        {"C:\\", false, ""},
        // A drive that is not mapped.
        {"E:\\x.txt\r\n", false, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line);
        std::string host = "unchanged";
        EXPECT_EQ(ResultLineToHostPath(k.line, host), k.ok);
        if (k.ok) {
            EXPECT_EQ(host, k.host);
        }
    }
}

}  // namespace
