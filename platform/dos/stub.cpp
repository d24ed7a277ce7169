// Placeholder bodies while the layer is being written.
#include "dos/dos.h"

namespace dos {

namespace {
// Default-constructed until Init replaces it; no other function here changes it.
DriveMap g_map;
}

bool ParseDriveMap(std::string_view, DriveMap&, std::string&) { return false; }
DriveMap DefaultDriveMap(std::string_view) { return {}; }
void InitFromEnvironment() {}
// Copies the map, so the caller's may go away afterwards; the second argument is dropped.
void Init(const DriveMap& map, const std::string&) { g_map = map; }
// Returns a reference to the shared map, so a later Init shows through a reference already held.
const DriveMap& CurrentDriveMap() { return g_map; }
bool ToHostPath(std::string_view, std::string&) { return false; }
bool FromHostPath(std::string_view, std::string&) { return false; }
int GetDrive() { return 3; }
int ChangeDrive(int) { return -1; }
int SetDisk(int) { return 26; }
int GetCurDir(int, std::string&) { return -1; }
int ChDir(std::string_view) { return -1; }
int MkDir(std::string_view) { return -1; }
int Unlink(std::string_view) { return -1; }
bool FullPath(std::string_view, std::string&) { return false; }
PathParts SplitPath(std::string_view) { return {}; }
bool WildcardMatch(std::string_view, std::string_view) { return false; }
// Nonzero ends a loop that runs while the result is 0, so such a search finds nothing and the
// record stays untouched.
unsigned FindFirst(std::string_view, unsigned, FindRecord&) { return 1; }
unsigned FindNext(FindRecord&) { return 1; }
bool CopyFile(std::string_view, std::string_view, std::string& error) {
    error = "not available";
    return false;
}

// Must be complete before the destructor below, because destroying the owning pointer to it needs
// the full type.
struct TextFile::Impl {};
TextFile::TextFile() = default;
TextFile::~TextFile() = default;
bool TextFile::Open(std::string_view, Mode, bool) { return false; }
bool TextFile::IsOpen() const { return false; }
bool TextFile::ReadLine(std::string&, size_t) { return false; }
bool TextFile::Write(std::string_view) { return false; }
bool TextFile::Close() { return false; }
bool TextFile::Error() const { return false; }

}  // namespace dos
