// The terminfo reader on any bytes, parsed directly and looked up as an entry
// of a private terminfo folder: both give the same answer, and a colour count
// is -1 or more.
#include <stdlib.h>
#include <sys/stat.h>

#include "conio/terminfo.h"
#include "fuzz/fuzz.h"

namespace {

constexpr const char* kTerm = "fuzzterm";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string dir = fuzz::ScratchFolder() + "/terminfo";
    mkdir(dir.c_str(), 0700);
    mkdir((dir + "/f").c_str(), 0700);
    setenv("TERMINFO", dir.c_str(), 1);
    setenv("HOME", fuzz::ScratchFolder().c_str(), 1);
    unsetenv("TERMINFO_DIRS");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const conio::TermInfo parsed = conio::ParseTermInfo(bytes);
    FUZZ_CHECK(parsed.colors >= -1, "colour count %d", parsed.colors);
    FUZZ_CHECK(parsed.found || (parsed.colors == -1 && !parsed.cursorAddress),
               "facts reported for bytes that are no entry");

    fuzz::WriteScratchFile(std::string("terminfo/f/") + kTerm, bytes);
    const conio::TermInfo looked = conio::LookUpTermInfo(kTerm);
    FUZZ_CHECK(looked.found == parsed.found && looked.colors == parsed.colors &&
                   looked.cursorAddress == parsed.cursorAddress,
               "looked up: found %d colors %d cup %d; parsed: found %d colors %d cup %d",
               looked.found, looked.colors, looked.cursorAddress, parsed.found, parsed.colors,
               parsed.cursorAddress);
    return 0;
}
