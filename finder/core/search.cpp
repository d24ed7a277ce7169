#include "finder/core/search.h"

#include <chrono>
#include <new>

#include "dos/dos.h"
#include "finder/core/settings.h"

std::string g_szFileSpec;
std::vector<std::string> g_dirStack;
int g_nDirCount = 0;
bool g_bDrivesPushed = false;
std::string g_szDrives;

namespace {

size_t dirStackCapacity = kUnlimitedDirStack;

// Result lines are handed to the results sink in batches of about this size:
// appending to a box line by line is what made large searches slow.
constexpr size_t kResultBatch = 64 * 1024;

class ResultWriter {
public:
    explicit ResultWriter(const SearchSinks& sinks) : sinks_(sinks) {
        if (sinks_.results) buf_.reserve(kResultBatch + 512);
    }
    bool WantsHostPaths() const { return static_cast<bool>(sinks_.records); }
    /// `dirShown` is `dir` with its control codes as pictures.
    void Line(std::string_view dir, std::string_view dirShown, std::string_view hostDir,
              std::string_view name) {
        if (sinks_.results) {
            buf_.append(dirShown);
            if (dos::HasControlCodes(name)) {
                buf_.append(dos::PictureControlCodes(name));
            } else {
                buf_.append(name);
            }
            buf_.append("\r\n");
        }
        if (sinks_.records) records_.Add(dir, hostDir, name);
        if (buf_.size() >= kResultBatch || records_.Bytes() >= kResultBatch) Flush();
    }
    void Flush() {
        if (!buf_.empty()) sinks_.results(buf_);
        buf_.clear();
        if (records_.Size() > 0) sinks_.records(records_);
        records_.Clear();
    }

private:
    const SearchSinks& sinks_;
    std::string buf_;
    ResultRecords records_;
};

void Emit(const std::function<void(std::string_view)>& sink, std::string_view text) {
    if (sink) sink(text);
}

// The progress hook is called at most this often: often enough for a window
// that shows it, rarely enough to cost the walk nothing.
constexpr std::chrono::milliseconds kProgressInterval{50};

class Progress {
public:
    Progress(const SearchSinks& sinks, const SearchControl& control)
        : hook_(sinks.progress), clock_(control.clock), next_(Now() + kProgressInterval) {}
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

bool Cancelled(const SearchControl& control) {
    return control.cancel != nullptr && control.cancel->load(std::memory_order_relaxed);
}

// Names `letter` in the drives text and pushes the root of that drive.
void PushDriveRoot(char letter) {
    g_szDrives += letter;
    g_szDrives += ' ';
    PushDirectory(std::string{letter, ':', '\\'});
    g_bDrivesPushed = true;
}

// What the walk keeps of each stack entry beside its path, in step with
// g_dirStack (entries from g_nDirCount on are spare, kept for their storage).
struct DirRecord {
    // The folder that the listing of its parent gave; empty for a directory
    // pushed by its path alone.
    dos::ListingReader::Folder folder;
    // Its host path, when a search whose records need them pushed it; empty
    // otherwise (the host path is then looked up from the DOS path).
    std::string host;
};
std::vector<DirRecord> dirRecords;

int PushEntry(std::string_view path, dos::ListingReader::Folder folder) {
    const size_t used = static_cast<size_t>(g_nDirCount);
    if (used >= dirStackCapacity) return -1;
    // Entries above the top keep their storage, so a long search allocates
    // only while the stack reaches a new height.
    if (used == g_dirStack.size()) {
        g_dirStack.emplace_back(path);
    } else {
        g_dirStack[used].assign(path);
    }
    if (used >= dirRecords.size()) dirRecords.resize(used + 1);
    DirRecord& record = dirRecords[used];
    record.folder = std::move(folder);
    record.host.clear();
    ++g_nDirCount;
    return 0;
}

// After PushEntry: the host path of the folder pushed, `name` in `dir`.
void PushHost(std::string_view dir, std::string_view name) {
    std::string& host = dirRecords[static_cast<size_t>(g_nDirCount) - 1].host;
    host.assign(dir);
    if (host.empty() || host.back() != '/') host.push_back('/');
    host.append(name);
}

// Pops the top entry: its path, its folder and its host path (or empty).
int PopEntry(std::string& path, dos::ListingReader::Folder& folder, std::string& host) {
    if (g_nDirCount <= 0) return -1;
    --g_nDirCount;
    const size_t top = static_cast<size_t>(g_nDirCount);
    path.swap(g_dirStack[top]);
    DirRecord& record = dirRecords[top];
    folder = std::move(record.folder);
    host.swap(record.host);
    return 0;
}

}  // namespace

void SetDirStackCapacity(size_t capacity) { dirStackCapacity = capacity; }

int PushDirectory(std::string_view path) { return PushEntry(path, nullptr); }

int PopDirectory(std::string& path) {
    dos::ListingReader::Folder folder;
    std::string host;
    return PopEntry(path, folder, host);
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

void ResultRecords::Add(std::string_view dir, std::string_view hostDir, std::string_view name) {
    Item item;
    item.line = {text_.size(), dir.size() + name.size()};
    text_.append(dir);
    text_.append(name);
    item.host.offset = text_.size();
    text_.append(hostDir);
    if (hostDir.empty() || hostDir.back() != '/') text_.push_back('/');
    text_.append(name);
    item.host.length = text_.size() - item.host.offset;
    items_.push_back(item);
}

void ResultRecords::Clear() {
    text_.clear();
    items_.clear();
}

int SearchFiles(std::string_view spec, const SearchSinks& sinks, const SearchControl& control) {
    if (control.waitCursor) control.waitCursor(true);

    // The count has no upper limit short of the number of files a disk holds.
    long long count = 0;
    ResultWriter results(sinks);

    // The specification names files: a path part in it would make result
    // lines that name no file, so such a specification matches nothing (and
    // no directory needs to be read to know it).
    const bool specUsable = spec.find_first_of("\\/") == std::string_view::npos;

    if (g_bDrivesPushed && specUsable) {
        // Helpers read the folders the walk is about to pop; the walk itself
        // keeps the stack's order. Each listing gives the files that match the
        // specification in listing order, then the walk pushes every
        // subfolder in listing order, so the last listed is searched first.
        dos::ListingReader reader(spec, dos::ListingReader::Limits{}, control.cancel);
        std::string dir;
        std::string sub;
        // The folder's DOS path as shown (control codes as pictures), and its
        // host path when the records need it.
        std::string dirShown;
        std::string hostDir;
        dos::ListingReader::Folder folder;
        dos::ListingReader::Listing listing;
        Progress progress(sinks, control);
        // While a folder is slow (a stalled drive, a huge folder), what was
        // found before it goes out, and the progress hook learns which
        // folder the search waits for: the walk may have come to it before
        // the interval was up.
        reader.WhileWaiting([&results, &progress, &dirShown, &count] {
            results.Flush();
            progress.Reading(dirShown, count);
        });
        while (!Cancelled(control) && PopEntry(dir, folder, hostDir) == 0) {
            try {
                if (results.WantsHostPaths() && hostDir.empty()) dos::ToHostPath(dir, hostDir);
                if (dos::HasControlCodes(dir)) {
                    dirShown = dos::PictureControlCodes(dir);
                } else {
                    dirShown.assign(dir);
                }
                progress.Reading(dirShown, count);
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
                        if (PushEntry(sub, std::move(listing.folders[nextFolder++])) == 0 &&
                            results.WantsHostPaths()) {
                            PushHost(hostDir, name);
                        }
                    } else {
                        results.Line(dir, dirShown, hostDir, name);
                        ++count;
                    }
                }
            } catch (const std::bad_alloc&) {
                // Too little memory for this folder's listing or its lines: it
                // goes unsearched, as a folder short of open files does, and the
                // walk goes on with what memory is left.
                listing = {};
                if (sinks.unsearched) sinks.unsearched(dir);
            }
        }
        // A stopped search leaves nothing waiting for the next one, and no
        // folder stays open once the reader is gone.
        for (int i = 0; i < g_nDirCount; ++i) dirRecords[static_cast<size_t>(i)].folder.reset();
        listing = {};
        folder.reset();
    }
    // With no start directory nothing is searched, and nothing is left on the
    // stack for a later search to walk unasked.
    g_nDirCount = 0;

    results.Flush();
    Emit(sinks.count, std::to_string(count));
    Emit(sinks.drives, g_szDrives);
    if (count == 0) Emit(sinks.notice, "No Files Found");

    if (control.waitCursor) control.waitCursor(false);
    return 0;
}
