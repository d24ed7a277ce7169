#include "finder/core/search.h"

#include <chrono>

#include "dos/dos.h"
#include "finder/core/settings.h"

std::string g_szFileSpec;
std::vector<std::string> g_dirStack;
int g_nDirCount = 0;
bool g_bDrivesPushed = false;
std::string g_szDrives;

namespace {

size_t g_dirStackCapacity = kUnlimitedDirStack;

// Result lines are handed to the results sink in batches of about this size:
// appending to a box line by line is what made large searches slow.
constexpr size_t kResultBatch = 64 * 1024;

class ResultWriter {
public:
    explicit ResultWriter(const std::function<void(std::string_view)>& sink) : sink_(sink) {
        buf_.reserve(kResultBatch + 512);
    }
    void Line(std::string_view dir, std::string_view name) {
        buf_.append(dir);
        buf_.append(name);
        buf_.append("\r\n");
        if (buf_.size() >= kResultBatch) Flush();
    }
    void Flush() {
        if (!buf_.empty() && sink_) sink_(buf_);
        buf_.clear();
    }

private:
    const std::function<void(std::string_view)>& sink_;
    std::string buf_;
};

void Emit(const std::function<void(std::string_view)>& sink, std::string_view text) {
    if (sink) sink(text);
}

// The progress hook is called at most this often: often enough for a window
// that shows it, rarely enough to cost the walk nothing.
constexpr std::chrono::milliseconds kProgressInterval{50};

class Progress {
public:
    explicit Progress(const SearchSinks& sinks)
        : hook_(sinks.progress), clock_(sinks.clock), next_(Now() + kProgressInterval) {}
    void Reading(std::string_view folder, long long found) {
        if (!hook_) return;
        const auto now = Now();
        if (now < next_) return;
        next_ = now + kProgressInterval;
        hook_(folder, found);
    }

private:
    std::chrono::steady_clock::time_point Now() const {
        return clock_ ? clock_() : std::chrono::steady_clock::now();
    }

    const std::function<void(std::string_view, long long)>& hook_;
    const std::function<std::chrono::steady_clock::time_point()>& clock_;
    std::chrono::steady_clock::time_point next_;
};

bool Cancelled(const SearchSinks& sinks) {
    return sinks.cancel != nullptr && sinks.cancel->load(std::memory_order_relaxed);
}

// Names `letter` in the drives text and pushes the root of that drive.
void PushDriveRoot(char letter) {
    g_szDrives += letter;
    g_szDrives += ' ';
    PushDirectory(std::string{letter, ':', '\\'});
    g_bDrivesPushed = true;
}

// The folder of each stack entry, kept in step with g_dirStack: known for the
// subfolders a listing gave, empty for a directory pushed by its path alone.
std::vector<dos::ListingReader::Folder> g_dirFolders;

int PushEntry(std::string_view path, dos::ListingReader::Folder folder) {
    const size_t used = static_cast<size_t>(g_nDirCount);
    if (used >= g_dirStackCapacity) return -1;
    // Entries above the top keep their storage, so a long search allocates
    // only while the stack reaches a new height.
    if (used == g_dirStack.size()) {
        g_dirStack.emplace_back(path);
    } else {
        g_dirStack[used].assign(path);
    }
    if (used >= g_dirFolders.size()) g_dirFolders.resize(used + 1);
    g_dirFolders[used] = std::move(folder);
    ++g_nDirCount;
    return 0;
}

int PopEntry(std::string& path, dos::ListingReader::Folder& folder) {
    if (g_nDirCount <= 0) return -1;
    --g_nDirCount;
    const size_t top = static_cast<size_t>(g_nDirCount);
    path.swap(g_dirStack[top]);
    folder = std::move(g_dirFolders[top]);
    return 0;
}

}  // namespace

void SetDirStackCapacity(size_t capacity) { g_dirStackCapacity = capacity; }

int PushDirectory(std::string_view path) { return PushEntry(path, nullptr); }

int PopDirectory(std::string& path) {
    dos::ListingReader::Folder folder;
    return PopEntry(path, folder);
}

int PushStartDirectories() {
    g_szDrives.clear();
    if (OpenSettingsRead() != 0) {
        // No settings file: the drive that is current now (1 is A:).
        PushDriveRoot(static_cast<char>(dos::GetDrive() + 64));
        return 0;
    }
    std::string line;
    ReadFirstLine(line);
    // A read error abandons the step before anything is pushed, so no stale
    // start directory waits on the stack for the next search.
    if (CloseSettings() != 0) return -1;

    // Each drive letter of line 1 is used as it stands (no check that it is a
    // letter or an existing drive).
    for (char letter : DriveLettersOfLine(line)) PushDriveRoot(letter);
    return 0;
}

void PushDriveRoots(std::string_view letters) {
    g_szDrives.clear();
    for (char letter : letters) PushDriveRoot(letter);
}

int SearchFiles(std::string_view spec, const SearchSinks& sinks) {
    if (sinks.waitCursor) sinks.waitCursor(true);

    // The count has no upper limit short of the number of files a disk holds.
    long long count = 0;
    ResultWriter results(sinks.results);

    // The specification names files: a path part in it would make result
    // lines that name no file, so such a specification matches nothing (and
    // no directory needs to be read to know it).
    const bool specUsable = spec.find_first_of("\\/") == std::string_view::npos;

    if (g_bDrivesPushed && specUsable) {
        // Helpers read the folders the walk is about to pop; the walk itself
        // keeps the stack's order. Each listing gives the files that match the
        // specification in listing order, then the walk pushes every
        // subfolder in listing order, so the last listed is searched first.
        dos::ListingReader reader(spec, dos::ListingReader::Limits{}, sinks.cancel);
        std::string dir;
        std::string sub;
        dos::ListingReader::Folder folder;
        dos::ListingReader::Listing listing;
        Progress progress(sinks);
        while (!Cancelled(sinks) && PopEntry(dir, folder) == 0) {
            progress.Reading(dir, count);
            if (!folder) folder = reader.Start(dir);
            bool shortOfResources = false;
            if (!folder || !reader.Take(folder, listing, &shortOfResources)) {
                if (shortOfResources && sinks.unsearched) sinks.unsearched(dir);
                continue;
            }
            size_t nextFolder = 0;
            for (const dos::ListingReader::Listing::Item& item : listing.items) {
                const std::string_view name = listing.Name(item);
                if (item.folder) {
                    // A full stack (only with a set capacity) leaves that
                    // tree out, as a fixed stack of 200 does.
                    sub.assign(dir);
                    sub.append(name);
                    sub.push_back('\\');
                    PushEntry(sub, std::move(listing.folders[nextFolder++]));
                } else {
                    results.Line(dir, name);
                    ++count;
                }
            }
        }
        // A stopped search leaves nothing waiting for the next one, and no
        // folder stays open once the reader is gone.
        for (int i = 0; i < g_nDirCount; ++i) g_dirFolders[static_cast<size_t>(i)].reset();
        listing = {};
        folder.reset();
    }
    // With no start directory nothing is searched, and nothing is left on the
    // stack for a later search to walk unasked.
    g_nDirCount = 0;

    results.Flush();
    Emit(sinks.count, std::to_string(count));
    Emit(sinks.drives, g_szDrives);
    if (count == 0) Emit(sinks.results, "No Files Found");

    if (sinks.waitCursor) sinks.waitCursor(false);
    return 0;
}
