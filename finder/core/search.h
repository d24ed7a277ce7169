// The file search engine: the program-wide search state, the directory stack,
// the start-directory step and the search itself. No GUI: the results, count
// and drives boxes are text sinks, the wait cursor a hook.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

/// The current file specification, as typed in the main window.
extern std::string g_szFileSpec;

/// Directories still to be searched; entry 0 is the bottom, entries from
/// g_nDirCount on are spare (kept to reuse their storage).
extern std::vector<std::string> g_dirStack;
/// Number of entries of g_dirStack in use; the top is g_nDirCount - 1.
extern int g_nDirCount;
/// Set once the start-directory step has pushed a directory; never cleared.
extern bool g_bDrivesPushed;
/// The "On Drives" text of the current search: each drive letter and a blank.
extern std::string g_szDrives;

/// The stack holds as many directories as needed. A smaller capacity makes a
/// full stack refuse a push, as a fixed stack of 200 entries does.
inline constexpr size_t kUnlimitedDirStack = static_cast<size_t>(-1);
/// Sets how many directories may wait on the stack at one time.
void SetDirStackCapacity(size_t capacity);

/// Pushes a directory path. 0, or -1 when the stack is at its capacity
/// (nothing is stored then).
int PushDirectory(std::string_view path);

/// Pops the top directory into `path`. 0, or -1 when the stack is empty
/// (`path` is left as it is).
int PopDirectory(std::string& path);

/// Rebuilds g_szDrives and pushes the root of every drive named on line 1 of
/// the settings file (the current drive when there is no file), in file order.
/// 0, or -1 after a read error of the settings file (nothing pushed then).
int PushStartDirectories();

/// Rebuilds g_szDrives and pushes the root of every drive in `letters`, in
/// order, as the start-directory step does with line 1 of the settings file.
void PushDriveRoots(std::string_view letters);

/// Files found, in the order found: for each its result line as stored (the
/// DOS path, every byte of the name as it is) and its host path.
class ResultRecords {
public:
    size_t Size() const { return items_.size(); }
    std::string_view Line(size_t i) const { return Part(items_[i].line); }
    std::string_view Host(size_t i) const { return Part(items_[i].host); }

    void Add(std::string_view dir, std::string_view hostDir, std::string_view name);
    void Clear();
    /// Bytes held, to hand the records on in batches.
    size_t Bytes() const { return text_.size(); }

private:
    struct Span {
        size_t offset, length;
    };
    struct Item {
        Span line, host;
    };
    std::string_view Part(Span s) const {
        return std::string_view(text_).substr(s.offset, s.length);
    }
    std::string text_;
    std::vector<Item> items_;
};

/// Where a search writes. Each sink appends text at the end of its box; a sink
/// left empty drops its text.
struct SearchSinks {
    /// Result lines, each ending in "\r\n"; many whole lines per call. A
    /// control code in a name (a line feed) is shown as the code page's
    /// picture for it, so every file is one line.
    std::function<void(std::string_view)> results;
    /// The same files as records of the result line with its exact bytes and
    /// the host path, for output that needs them; many files per call.
    std::function<void(const ResultRecords&)> records;
    /// "No Files Found", after the count and the drives, when nothing matched.
    std::function<void(std::string_view)> notice;
    std::function<void(std::string_view)> count;
    std::function<void(std::string_view)> drives;
    /// Called with each folder (DOS path) that the search could not read for
    /// want of the program's own resources (too many files open, too little
    /// memory for the system), after it gave back all it could and tried
    /// again: the files in and beneath it are missing from the results.
    /// Folders that the user may not read are not reported.
    std::function<void(std::string_view folder)> unsearched;
    /// Called now and then while the walk goes on (at most about twenty times a
    /// second, on the searching thread) with the folder being read (DOS path,
    /// shown as the result lines are) and the number of files found so far.
    std::function<void(std::string_view folder, long long found)> progress;
};

/// What steers a search beside the sinks: none of it receives the search's
/// text. Each member may be left empty.
struct SearchControl {
    /// Called with true before the walk (show the wait cursor, keeping the one
    /// it replaces) and with false at the end (put the kept cursor back).
    std::function<void(bool)> waitCursor;
    /// The clock the progress hook's interval is measured on: the steady clock
    /// when left empty (tests give one they move themselves).
    std::function<std::chrono::steady_clock::time_point()> clock;
    /// When set, the search reads it between listings and stops as soon as it
    /// is true: the lines found up to then stand, followed by the count, the
    /// drives and "No Files Found" as after a whole search. May be set from any
    /// thread.
    const std::atomic<bool>* cancel = nullptr;
};

/// Searches every directory on the stack (and all beneath them) for files
/// matching `spec`, writing the result lines, then the count, the drives text,
/// and the notice "No Files Found" when nothing matched. Leaves the stack
/// empty. Always 0.
///
/// The specification is used as typed (blanks and all) against file names.
/// One holding a backslash or slash matches nothing: it names no file.
int SearchFiles(std::string_view spec, const SearchSinks& sinks, const SearchControl& control = {});
