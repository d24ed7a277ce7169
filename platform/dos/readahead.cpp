// Listings read ahead of a walk: helper threads take folders from the folders
// still to read, the one the walk will need first at the front, and keep what
// they read until the walk takes it.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "dos/descriptor.h"
#include "dos/internal.h"
#include "dos/listcache.h"

namespace dos {

namespace {

// The reads of a walk that are all watched for waiting on the disk.
constexpr unsigned kWatchedFirst = 32;

// How often a thread that waits for another looks whether the walk was
// cancelled meanwhile (and the walk tells how it waits): a read may take any
// time, a stalled network drive's for ever.
constexpr std::chrono::milliseconds kWaitPoll{50};
// After a cancel, how long the reader waits for the helpers' reads in
// progress before it leaves them behind: a read from a working disk is over
// long before, and the whole stop stays within half a second.
constexpr std::chrono::milliseconds kLeaveBehindAfter{250};

// Folders are opened without following a link, so a folder swapped for a link
// while the walk runs is not entered.
constexpr int kOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr int kOpenBelowFlags = kOpenFlags | O_NOFOLLOW;

// An open folder, closed when its last user lets it go.
using Handle = internal::Descriptor;
using HandlePtr = std::shared_ptr<Handle>;

// How often the calling thread has given up the processor to wait: a read
// that waits on the disk does, a read from the cache does not.
long VoluntarySwitches() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_nvcsw;
}

// A lock that spins a moment before it sleeps: the walk and the helpers hold
// it only briefly, so a thread that finds it taken mostly gets it at once,
// without the two system calls of going to sleep and being woken.
class SpinningMutex {
public:
    SpinningMutex() {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ADAPTIVE_NP);
        pthread_mutex_init(&m_, &attr);
        pthread_mutexattr_destroy(&attr);
    }
    ~SpinningMutex() { pthread_mutex_destroy(&m_); }
    SpinningMutex(const SpinningMutex&) = delete;
    SpinningMutex& operator=(const SpinningMutex&) = delete;
    void lock() { pthread_mutex_lock(&m_); }
    void unlock() { pthread_mutex_unlock(&m_); }
    pthread_mutex_t* native() { return &m_; }

private:
    pthread_mutex_t m_;
};
using Lock = std::unique_lock<SpinningMutex>;

// A condition to wait for with the lock above, waited on with that lock
// itself: a general condition variable keeps a mutex of its own besides,
// which every wait and wake-up takes too.
class Condition {
public:
    Condition() {
        pthread_condattr_t attr;
        pthread_condattr_init(&attr);
        pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
        pthread_cond_init(&c_, &attr);
        pthread_condattr_destroy(&attr);
    }
    ~Condition() { pthread_cond_destroy(&c_); }
    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;
    void wait(Lock& lock) { pthread_cond_wait(&c_, lock.mutex()->native()); }
    template <class Predicate>
    void wait(Lock& lock, Predicate ready) {
        while (!ready()) wait(lock);
    }
    /// Waits to be woken, or at most `limit`.
    void wait_for(Lock& lock, std::chrono::nanoseconds limit) {
        timespec at{};
        clock_gettime(CLOCK_MONOTONIC, &at);
        const long long ns = at.tv_nsec + limit.count();
        at.tv_sec += static_cast<time_t>(ns / 1000000000);
        at.tv_nsec = static_cast<long>(ns % 1000000000);
        pthread_cond_timedwait(&c_, lock.mutex()->native(), &at);
    }
    void notify_one() { pthread_cond_signal(&c_); }
    void notify_all() { pthread_cond_broadcast(&c_); }

private:
    pthread_cond_t c_;
};

HandlePtr MakeHandle(int fd) { return fd >= 0 ? std::make_shared<Handle>(fd) : nullptr; }

// Whether an open failed for want of the program's own resources rather than
// for the folder itself: too many files open in the process or the system,
// or no kernel memory left for it.
bool ShortOfResources(int err) { return err == EMFILE || err == ENFILE || err == ENOMEM; }

}  // namespace

struct ListingReader::Node {
    // kFailed: a helper could not read it for want of memory.
    enum class State : uint8_t { kUnread, kReading, kRead, kFailed, kTaken };

    ~Node() {
        // A long chain of parents is let go one by one, not by recursion.
        Folder p = std::move(parent);
        while (p && p.use_count() == 1) {
            Folder up = std::move(p->parent);
            p = std::move(up);
        }
    }

    Folder parent;     // null for a folder a walk starts from
    std::string name;  // the name within the parent
    // The host path of a folder a walk starts from. Below, each folder has
    // its name only and shares its ancestors', so that a walk's memory grows
    // in step with its depth; the path is put together when it is needed.
    std::string host;
    size_t depth = 0;  // 0 for a folder a walk starts from
    // Where the walk takes it: its place among the parent's subfolders, or
    // for a folder a walk starts from, how many were started before it.
    size_t place = 0;
    // On the way to a mount point or to a folder that holds a system folder:
    // only there do the checks below depend on the path itself.
    bool marked = false;
    bool checkSystemDir = false;  // it may hold a system folder
    bool shortReadIsEnd = false;  // its file system fills each read

    // Guarded by the reader's mutex.
    State state = State::kUnread;
    bool ok = false;
    bool queued = false;  // among the folders to read
    Listing listing;      // while read and not yet taken
    size_t listingBytes = 0;
    std::list<Folder>::iterator cachedAt;
    HandlePtr handle;     // kept while subfolders remain to be opened from it
    size_t unopened = 0;  // subfolders not yet opened
};

// What a thread lets go of while it holds the reader's mutex, to be freed
// once it has let the mutex go: closing a folder, or freeing memory, while
// every other thread waits for the mutex would make them all wait longer.
struct Done {
    void Clear() {
        handle.reset();
        entries.clear();
    }
    HandlePtr handle;
    std::list<ListingReader::Folder> entries;  // entries of the cache
};

// Shared by the reader and its helpers: a helper whose read does not return
// (a stalled network drive) is left behind when the walk is cancelled, and
// what it may still touch lives on until it lets go of it.
struct ListingReader::Shared : std::enable_shared_from_this<Shared> {
    Shared(std::string_view spec, const Limits& l, const std::atomic<bool>* c)
        : matcher(spec), limits(l), cancel(c), walkLeavesReads(c != nullptr) {}

    /// Helpers at work at once: all of them while reads wait on the disk,
    /// fewer while listings come from memory, where more threads than cores
    /// only queue for the processor and the lock; none once the program ran
    /// short of open files, so that the walk has every one it can get.
    unsigned Allowed() const {
        if (frugal) return 0;
        if (Slow()) return limits.readers;
        // A walk that leaves the reads to the helpers gives its core to them.
        return std::min(limits.readers, limits.cachedReaders + (walkLeavesReads ? 1 : 0));
    }

    /// On the walk's thread only: the caller's flag may be gone once the
    /// reader is, and a helper left behind may outlive it.
    bool Cancelled() const { return cancel != nullptr && cancel->load(std::memory_order_relaxed); }
    /// Whether the walk reads folders itself. A walk that can be cancelled
    /// leaves every read to the helpers, so that it can always stop at once
    /// whatever a read is doing; it reads only when there is no helper, or
    /// when the program has run short of open files.
    bool WalkReads() const { return !walkLeavesReads || threads == 0 || frugal; }
    /// The walk waits for a folder no helper has begun: a helper takes it
    /// whatever the room and the number at work.
    bool WalkNeedsReader() const {
        return walkWaits && awaited != nullptr && awaited->state == Node::State::kUnread;
    }
    /// Listings and bytes that may wait for the walk: more while reads wait
    /// on the disk, so that helpers read on while the walk waits for one
    /// folder instead of stopping for room and leaving the disk idle.
    size_t ListingRoom() const {
        return Slow() ? std::max(limits.listings, limits.waitingListings) : limits.listings;
    }
    size_t ByteRoom() const {
        return Slow() ? std::max(limits.bytes, limits.waitingBytes) : limits.bytes;
    }
    bool Room() const { return cached.size() < ListingRoom() && cachedBytes < ByteRoom(); }
    /// Reads wait on the disk: a quarter or more of the recent watched reads
    /// gave up the processor while reading (a listing from memory never does).
    bool Slow() const { return limits.readsWait || waits > 512; }
    /// Idle helpers that could start on a folder now.
    unsigned Startable() const {
        if (idle == 0 || pending.empty() || !Room() || reading >= Allowed()) return 0;
        return std::min(idle, Allowed() - reading);
    }
    /// Wakes `n` helpers: only who can work, since a wake-up costs a system call.
    void Wake(unsigned n) {
        if (n == 1)
            work.notify_one();
        else if (n > 1)
            work.notify_all();
    }
    bool LowWater() const {
        return cached.size() <= ListingRoom() / 2 && cachedBytes <= ByteRoom() / 2;
    }

    /// With the mutex held: folders at the front of the pending ones that the
    /// walk has begun meanwhile are dropped, so they do not pile up while the
    /// helpers wait for room.
    void DropTaken() {
        while (!pending.empty() && pending.front()->state != Node::State::kUnread) PopPending();
    }
    /// With the mutex held: the pending folder the walk needs first, removed.
    Folder PopPending() {
        std::pop_heap(pending.begin(), pending.end(), NeededLater);
        Folder f = std::move(pending.back());
        pending.pop_back();
        return f;
    }
    static bool NeededLater(const Folder& a, const Folder& b);
    void StartHelpers(unsigned n);
    void Run();
    void ReadAndPublish(Lock& lock, const Folder& folder, Done& done);
    void Queue(const Folder& folder);
    void Fail(const Folder& folder);
    bool WaitForHelper(Lock& lock, const Folder& folder, const std::function<void()>& waiting);
    Folder ClaimNext();
    /// How a folder is reached: from the handle kept for the nearest folder
    /// above it (null: from the start folder), through the folders between.
    struct OpenPlan {
        HandlePtr base;
        std::vector<Folder> between;  // nearest first
    };
    OpenPlan Plan(const Folder& folder);
    bool Read(const Folder& folder, OpenPlan plan, Listing& out, HandlePtr& handle, bool& short_);
    bool Found(const Folder& folder, Listing& out, bool sorted);
    bool Answer(const Folder& folder, Listing& out);
    bool ReadWhenShort(const Folder& folder, Listing& out, HandlePtr& handle, bool& short_);
    void GoFrugal();
    HandlePtr Open(const Folder& folder, OpenPlan plan);
    static std::string HostPath(const Folder& folder);
    void Finish(const Folder& folder, const HandlePtr& handle, const Listing& listing);
    void Keep(const Folder& folder, const HandlePtr& handle);
    void Release(Node* node);

    const Wildcard matcher;
    Limits limits;
    // The host folders on the way to a mount point or to a folder that holds
    // a system folder, those included.
    std::unordered_set<std::string> marked;
    void Mark(const Folder& folder, const std::string& host) const {
        folder->marked = marked.count(host) != 0;
        folder->checkSystemDir =
            folder->marked && internal::State().systemDirParents.count(host) != 0;
        folder->shortReadIsEnd = internal::ShortReadIsEnd(host);
    }  // `readers` as many as could be started
    const std::atomic<bool>* const cancel;
    const bool walkLeavesReads;
    // The listing cache, when it is on: folders found unchanged are answered
    // from it without being opened.
    std::shared_ptr<internal::ListingCache> cache;
    // Set when the reader goes: a helper still at a read stops there. Helpers
    // read this, never `cancel`.
    std::atomic<bool> quit{false};

    SpinningMutex mutex;
    Condition work;  // helpers wait here for a folder and room
    Condition read;  // the walk waits here for a listing in progress
    // Folders to read, a heap with the one the walk needs first at the front:
    // helpers that took them in the order they were found would read far
    // ahead in one part of the tree and fill the room for listings while the
    // walk waits for a folder nobody has begun.
    std::vector<Folder> pending;
    std::list<Folder> cached;  // read and not yet taken, oldest first
    size_t cachedBytes = 0;
    unsigned idle = 0;     // helpers waiting for work
    unsigned reading = 0;  // helpers reading a folder
    unsigned waits = 0;    // watched reads that waited: 256 each, 1/8 lost per watch
    // Reads begun by helpers and by the walk ahead of itself, counted up to
    // kWatchedFirst.
    unsigned begun = 0;
    bool walkWaits = false;         // the walk waits for a listing in progress
    const Node* awaited = nullptr;  // the folder whose listing the walk waits for
    std::vector<Folder> kept;       // folders whose handle is kept
    // Set once an open failed for want of open files: no handle is kept and
    // no helper reads from then on, and folders are opened by their path.
    std::atomic<bool> frugal{false};
    bool stop = false;
    size_t started = 0;    // folders a walk started from (the walk's own)
    unsigned threads = 0;  // helpers started
    unsigned live = 0;     // helpers not yet ended
    Condition ended;       // the reader waits here for its helpers to end
};

unsigned ListingReader::SpareCores() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 1 ? cores - 1 : 0;
}

ListingReader::ListingReader(std::string_view fileSpec, const Limits& limits,
                             const std::atomic<bool>* cancel)
    : shared_(std::make_shared<Shared>(fileSpec, limits, cancel)) {
    // The layer's state is set up before any helper reads it.
    const internal::LayerState& state = internal::State();
    const auto markWay = [this](std::string path) {
        for (;;) {
            shared_->marked.insert(path);
            const size_t slash = path.rfind('/');
            if (slash == std::string::npos || path == "/") break;
            path.resize(slash == 0 ? 1 : slash);
        }
    };
    for (const auto& mount : state.mounts) markWay(mount.first);
    for (const std::string& dir : state.systemDirParents) markWay(dir);
    shared_->cache = internal::ListingCache::ForWalk();
    std::lock_guard lock(shared_->mutex);
    // Keeping a handle never asks for memory, so that a helper short of it
    // leaves nothing half done under the mutex.
    shared_->kept.reserve(limits.handles);
    shared_->StartHelpers(shared_->Allowed());
}

ListingReader::~ListingReader() {
    Shared& s = *shared_;
    Lock lock(s.mutex);
    s.stop = true;
    s.quit = true;
    s.work.notify_all();
    // Helpers end as soon as their read does. After a cancel, a read that has
    // not returned within a moment (a stalled network drive) is not waited
    // for: its helper is left behind, holding the shared state alone, and
    // ends when the read does.
    const auto leaveBehind = std::chrono::steady_clock::now() + kLeaveBehindAfter;
    while (s.live > 0) {
        if (s.live == s.reading && s.Cancelled() && std::chrono::steady_clock::now() >= leaveBehind)
            break;
        s.ended.wait_for(lock, kWaitPoll);
    }
    // Listings never taken hold their subfolders, which hold their parent.
    for (const Folder& f : s.cached) f->listing = Listing{};
    s.cached.clear();
    for (const Folder& f : s.kept) f->handle.reset();
    s.kept.clear();
    s.pending.clear();
    // The cache file is written once the walk is over; a helper left behind
    // adds nothing to it after this.
    if (s.cache) s.cache->Finish(!s.Cancelled());
}

void ListingReader::WhileWaiting(std::function<void()> hook) { waiting_ = std::move(hook); }

ListingReader::Folder ListingReader::Start(std::string_view dosDir) {
    internal::DosPath dir;
    if (!internal::ParseDosPath(dosDir, dir)) return nullptr;
    auto folder = std::make_shared<Node>();
    folder->host = internal::ResolveHost(dir.drive, dir.parts);
    folder->place = shared_->started++;
    shared_->Mark(folder, folder->host);
    return folder;
}

bool ListingReader::Take(const Folder& folder, Listing& listing, bool* shortOfResources) {
    Shared& s = *shared_;
    if (shortOfResources) *shortOfResources = false;
    // Let go of the previous listing's memory before taking the mutex.
    listing = Listing{};
    Done done;  // freed after the mutex is let go
    Lock lock(s.mutex);
    s.DropTaken();
    // A folder that the listing cache answers is answered here, on the
    // walk's thread: one look at the folder costs less than handing it to a
    // helper and waiting for it. Its subfolders are not read ahead either.
    if (s.cache && folder->state == Node::State::kUnread) {
        folder->state = Node::State::kReading;
        lock.unlock();
        bool answered = false;
        try {
            answered = s.Answer(folder, listing);
        } catch (const std::bad_alloc&) {
            listing = Listing{};
        }
        lock.lock();
        if (answered) {
            folder->state = Node::State::kTaken;
            folder->unopened = listing.folders.size();
            Node* parent = folder->parent.get();
            if (parent != nullptr && parent->unopened > 0 && --parent->unopened == 0) {
                s.Release(parent);
            }
            return true;
        }
        folder->state = Node::State::kUnread;
    }
    for (;;) {
        switch (folder->state) {
            case Node::State::kRead: {
                listing = std::move(folder->listing);
                folder->listing = Listing{};
                done.entries.splice(done.entries.end(), s.cached, folder->cachedAt);
                s.cachedBytes -= folder->listingBytes;
                folder->state = Node::State::kTaken;
                const bool ok = folder->ok;
                // Helpers that stopped for room are woken once the cache has
                // drained to half, so they read a run of listings per wake-up
                // instead of one listing per listing taken.
                const unsigned wake = s.LowWater() ? s.Startable() : 0;
                lock.unlock();
                s.Wake(wake);
                return ok;
            }
            case Node::State::kFailed:
                folder->state = Node::State::kTaken;
                if (shortOfResources) *shortOfResources = true;
                return false;
            case Node::State::kReading:
                // Rather than sleep while a helper reads this folder from
                // memory, the walk reads the next one nobody has begun: it
                // needs that one soon after. Not while reads wait on the
                // disk: its own wait for another folder would hold it up
                // long after a helper had brought the listing it needs.
                if (s.WalkReads() && s.Room() && !s.Slow()) {
                    if (Folder next = s.ClaimNext()) {
                        try {
                            s.ReadAndPublish(lock, next, done);
                        } catch (...) {
                            if (!lock.owns_lock()) lock.lock();
                            s.Fail(next);
                        }
                        break;
                    }
                }
                if (!s.WaitForHelper(lock, folder, waiting_)) return false;
                break;
            case Node::State::kUnread: {
                if (!s.WalkReads()) {
                    // A helper reads it, while the walk waits ready to stop.
                    s.Queue(folder);
                    if (!s.WaitForHelper(lock, folder, waiting_)) return false;
                    break;
                }
                // No helper has it: the walk reads it itself.
                folder->state = Node::State::kReading;
                Shared::OpenPlan plan = s.Plan(folder);
                lock.unlock();
                // What the walk read ahead for a helper goes first: short of
                // open files, the walk needs that handle for this folder.
                done.Clear();
                HandlePtr handle;
                bool short_ = false;
                bool ok = false;
                try {
                    ok = s.Read(folder, std::move(plan), listing, handle, short_);
                    if (!ok && short_) ok = s.ReadWhenShort(folder, listing, handle, short_);
                } catch (const std::bad_alloc&) {
                    // Short of memory for this listing: the folder goes
                    // unsearched, as one short of open files does.
                    listing = Listing{};
                    ok = false;
                    short_ = true;
                }
                if (shortOfResources) *shortOfResources = !ok && short_;
                lock.lock();
                folder->state = Node::State::kTaken;
                if (ok) s.Finish(folder, handle, listing);
                const unsigned wake = s.Startable();
                lock.unlock();
                s.Wake(wake);
                return ok;
            }
            case Node::State::kTaken:
                return false;
        }
    }
}

// With the mutex held: the walk waits a moment for a helper's read of
// `folder`, telling the hook when it is still waiting. False once the walk
// is cancelled, whatever the read is doing (a listing read meanwhile is still
// taken); the helpers then stop before their next folder.
bool ListingReader::Shared::WaitForHelper(Lock& lock, const Folder& folder,
                                          const std::function<void()>& waiting) {
    if (Cancelled()) {
        quit = true;
        lock.unlock();
        work.notify_all();
        return false;
    }
    walkWaits = true;
    awaited = folder.get();
    read.wait_for(lock, kWaitPoll);
    walkWaits = false;
    awaited = nullptr;
    if (waiting &&
        (folder->state == Node::State::kReading || folder->state == Node::State::kUnread)) {
        lock.unlock();
        waiting();
        lock.lock();
    }
    return true;
}

// With the mutex held: the walk waits for `folder`, which nobody has begun.
// It goes among the folders to read (the walk needs it first), and a helper
// is woken or started for it: one may be stuck at a read that never returns.
void ListingReader::Shared::Queue(const Folder& folder) {
    if (!folder->queued) {
        pending.push_back(folder);
        std::push_heap(pending.begin(), pending.end(), NeededLater);
        folder->queued = true;
    }
    if (idle > 0) {
        work.notify_all();
    } else if (threads < limits.readers) {
        StartHelpers(threads + 1);
    }
}

// With the mutex held: a folder being read that could not be, for want of
// memory; the walk reports it as it does one short of open files. Nothing
// here asks for memory.
void ListingReader::Shared::Fail(const Folder& folder) {
    folder->listing = Listing{};
    folder->ok = false;
    folder->state = Node::State::kFailed;
    if (walkWaits) read.notify_all();
}

// With the mutex held: starts helpers until there are `n`. Only as many as
// may work at once are started, the rest once reads wait on the disk: each
// helper that reads takes memory of its own. A helper that cannot start (no
// memory for its stack, too many threads) leaves the reading to those that
// did, or to the walk alone.
// Helpers are not joined: each holds the shared state, and the reader waits
// for them to end, except for one stuck at a read after a cancel. They take
// no signal, so that Ctrl-C and the like reach the program's own thread and
// never cut a read short.
void ListingReader::Shared::StartHelpers(unsigned n) {
    sigset_t all, old;
    sigfillset(&all);
    while (threads < n && !stop) {
        pthread_sigmask(SIG_BLOCK, &all, &old);
        bool started = false;
        try {
            std::thread([self = shared_from_this()] { self->Run(); }).detach();
            started = true;
        } catch (...) {
            // No thread or no memory for one: the helpers at work do.
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        if (!started) {
            limits.readers = threads;
            break;
        }
        ++threads;
        ++live;
    }
}

void ListingReader::Shared::Run() {
    Done done;  // declared first: freed once the mutex is let go
    Lock lock(mutex);
    const auto hasWork = [this] {
        return stop || quit ||
               (!pending.empty() && ((Room() && reading < Allowed()) || WalkNeedsReader()));
    };
    for (;;) {
        // A helper with nothing to do holds no folder open: a walk short of
        // open files needs every handle the program has.
        if (done.handle && !hasWork()) {
            lock.unlock();
            done.Clear();
            lock.lock();
        }
        ++idle;
        work.wait(lock, hasWork);
        --idle;
        if (stop || quit) break;
        Folder folder = PopPending();
        folder->queued = false;
        if (folder->state != Node::State::kUnread) continue;  // the walk took it
        folder->state = Node::State::kReading;
        ++reading;
        try {
            ReadAndPublish(lock, folder, done);
        } catch (...) {
            // Out of memory in the middle of a read: the exception goes no
            // further than this thread, and the folder is reported as one
            // the program was too short of resources to search.
            if (!lock.owns_lock()) lock.lock();
            Fail(folder);
        }
        if (frugal) {
            // A walk short of open files waits for the helpers' reads to end
            // and then opens folders itself: this read's handle goes first.
            lock.unlock();
            done.Clear();
            lock.lock();
        }
        --reading;
        if (frugal && walkWaits) read.notify_all();
    }
    // What this helper still holds (a folder's handle) goes before the
    // reader may count it as ended.
    lock.unlock();
    done.Clear();
    lock.lock();
    --live;
    ended.notify_all();
}

// With the mutex held (and let go while reading): reads a folder marked as
// being read and hands its listing to the cache. What the previous call let go
// of is freed here while the mutex is let go; `done` gets what this one lets
// go of.
void ListingReader::Shared::ReadAndPublish(Lock& lock, const Folder& folder, Done& done) {
    OpenPlan plan = Plan(folder);
    const bool early = begun < kWatchedFirst;
    if (early) ++begun;
    lock.unlock();
    done.Clear();
    Listing listing;
    HandlePtr handle;
    // One read in eight is watched for waiting on the disk: the watch costs
    // two system calls, as much as the read itself when it comes from memory.
    // The first reads of a walk are all watched, so that a walk of a cold
    // disk puts every helper to work after a few reads, not a few dozen.
    thread_local unsigned reads = 0;
    const bool watched = early || ++reads % 8 == 0;
    const long before = watched ? VoluntarySwitches() : 0;
    bool short_ = false;
    const bool ok = Read(folder, std::move(plan), listing, handle, short_);
    const bool waited = watched && VoluntarySwitches() != before;
    // The cache's entry for it, made before the mutex is taken.
    done.entries.push_back(folder);

    lock.lock();
    if (stop) {
        // The reader is gone: nobody takes the listing.
        folder->state = Node::State::kTaken;
        done.entries.clear();
        done.handle = std::move(handle);
        return;
    }
    if (!ok && short_) {
        // Not a folder that cannot be read: the walk reads it itself when it
        // gets there, once the handles kept and the helpers' reads are gone.
        GoFrugal();
        folder->state = Node::State::kUnread;
        if (walkWaits) read.notify_all();
        return;
    }
    if (watched) {
        // When reads begin to wait, every helper is put to work.
        const bool wasSlow = Slow();
        waits = waits - waits / 8 + (waited ? 256 : 0);
        if (!wasSlow && Slow()) {
            StartHelpers(limits.readers);
            Wake(Startable());
        }
    }
    if (ok) Finish(folder, handle, listing);
    done.handle = std::move(handle);  // closed once no other holds it
    folder->ok = ok;
    folder->listingBytes = listing.names.size() + listing.items.size() * sizeof(Listing::Item);
    folder->listing = std::move(listing);
    folder->state = Node::State::kRead;
    cached.splice(cached.end(), done.entries, done.entries.begin());
    folder->cachedAt = std::prev(cached.end());
    cachedBytes += folder->listingBytes;
    // Wake only who waits, and the walk only for its folder while reads wait
    // on the disk (it has nothing else to do then): a wake-up costs a system
    // call and a switch of threads.
    if (walkWaits && (awaited == folder.get() || !Slow())) read.notify_all();
    Wake(Startable());
}

// With the mutex held: the next folder to read that nobody has begun, marked
// as being read; null when there is none.
ListingReader::Folder ListingReader::Shared::ClaimNext() {
    DropTaken();
    if (pending.empty()) return nullptr;
    Folder claimed = PopPending();
    claimed->queued = false;
    claimed->state = Node::State::kReading;
    return claimed;
}

// Whether the walk takes `a` after `b`. It goes depth first: a folder's
// subfolders come right after it, the last listed first.
bool ListingReader::Shared::NeededLater(const Folder& a, const Folder& b) {
    const Node* x = a.get();
    const Node* y = b.get();
    while (x->depth > y->depth) x = x->parent.get();
    if (x == y) return a != b;  // `a` lies beneath `b`
    while (y->depth > x->depth) y = y->parent.get();
    if (x == y) return false;  // `b` lies beneath `a`
    while (x->parent != y->parent) {
        x = x->parent.get();
        y = y->parent.get();
    }
    // Siblings: the last listed first. Start folders: the walk does not go
    // back to one it has left, so the latest started comes first.
    return x->place < y->place;
}

// With the mutex held: the subfolders of a fresh listing wait to be read, and
// the folder's handle is kept to open them from.
void ListingReader::Shared::Finish(const Folder& folder, const HandlePtr& handle,
                                   const Listing& listing) {
    // The room is made first, so that a want of memory changes nothing.
    const size_t need = pending.size() + listing.folders.size();
    if (limits.readers > 0 && pending.capacity() < need) {
        pending.reserve(std::max(need, pending.capacity() * 2));
    }
    folder->unopened = listing.folders.size();
    if (folder->unopened > 0) Keep(folder, handle);
    if (limits.readers > 0) {
        for (const Folder& sub : listing.folders) {
            pending.push_back(sub);
            std::push_heap(pending.begin(), pending.end(), NeededLater);
            sub->queued = true;
        }
    }
}

// With the mutex held. When the cap is reached, the handle kept for the
// shallowest folder goes (a walk comes back to it last); the folder is opened
// again from further up when it is needed.
void ListingReader::Shared::Keep(const Folder& folder, const HandlePtr& handle) {
    if (folder->handle || !handle || frugal) return;
    if (kept.size() >= limits.handles) {
        auto shallowest =
            std::min_element(kept.begin(), kept.end(),
                             [](const Folder& a, const Folder& b) { return a->depth < b->depth; });
        if (shallowest == kept.end() || (*shallowest)->depth >= folder->depth) return;
        (*shallowest)->handle.reset();
        *shallowest = std::move(kept.back());
        kept.pop_back();
    }
    folder->handle = handle;
    kept.push_back(folder);
}

// With the mutex held: the folder's handle is no longer needed.
void ListingReader::Shared::Release(Node* node) {
    if (!node->handle) return;
    node->handle.reset();
    auto it =
        std::find_if(kept.begin(), kept.end(), [node](const Folder& f) { return f.get() == node; });
    if (it != kept.end()) {
        *it = std::move(kept.back());
        kept.pop_back();
    }
}

// With the mutex held, as the folder is claimed for reading, so that opening
// it takes the lock no more.
ListingReader::Shared::OpenPlan ListingReader::Shared::Plan(const Folder& folder) {
    OpenPlan plan;
    if (!folder->parent) return plan;
    for (Folder up = folder->parent; up; up = up->parent) {
        if (up->handle) {
            plan.base = up->handle;
            break;
        }
        plan.between.push_back(up);
    }
    Node* parent = folder->parent.get();
    if (parent->unopened > 0 && --parent->unopened == 0) Release(parent);
    return plan;
}

namespace {

// Whether `path` is a host path in the form NormalizeHost gives: absolute, no
// empty, "." or ".." part, no slash at its end.
bool NormalHost(std::string_view path) {
    if (path.empty() || path[0] != '/') return false;
    if (path == "/") return true;
    if (path.back() == '/') return false;
    size_t start = 1;
    for (;;) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (end == path.size()) return true;
        start = end + 1;
    }
}

}  // namespace

// The host path of a folder: its start folder's with the names below.
std::string ListingReader::Shared::HostPath(const Folder& folder) {
    size_t size = 0;
    const Node* top = folder.get();
    for (; top->parent; top = top->parent.get()) size += top->name.size() + 1;
    std::string path(top->host.size() + size, '/');
    std::copy(top->host.begin(), top->host.end(), path.begin());
    size_t end = path.size();
    for (const Node* n = folder.get(); n->parent; n = n->parent.get()) {
        end -= n->name.size();
        std::copy(n->name.begin(), n->name.end(), path.begin() + static_cast<ptrdiff_t>(end));
        --end;  // the slash before it
    }
    // The names beneath the start folder come from listings (never empty,
    // never "." or "..", never holding a slash): the path is in its normal
    // form already when the start folder's is, and is not "/" itself.
    return NormalHost(top->host) && top->host != "/" ? path : internal::NormalizeHost(path);
}

// With the mutex held: from now on the walk keeps no handle and reads alone,
// and every handle kept so far is given back.
void ListingReader::Shared::GoFrugal() {
    frugal = true;
    for (const Folder& f : kept) f->handle.reset();
    kept.clear();
}

// The walk's read of a folder that could not be opened for want of open
// files: once nothing else of the walk holds a folder open it tries again,
// and then a few times more while other programs may give some back.
bool ListingReader::Shared::ReadWhenShort(const Folder& folder, Listing& out, HandlePtr& handle,
                                          bool& short_) {
    {
        Lock lock(mutex);
        GoFrugal();
        walkWaits = true;
        while (reading > 0 && !Cancelled()) read.wait_for(lock, kWaitPoll);
        walkWaits = false;
        if (reading > 0) return false;
    }
    for (int pause = 0; pause <= 100; pause = pause == 0 ? 1 : pause * 10) {
        if (pause > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        OpenPlan plan;
        for (Folder up = folder->parent; up; up = up->parent) plan.between.push_back(up);
        out = Listing{};
        short_ = false;
        if (Read(folder, std::move(plan), out, handle, short_)) return true;
        if (!short_) return false;
    }
    return false;
}

HandlePtr ListingReader::Shared::Open(const Folder& folder, OpenPlan plan) {
    if (!folder->parent) return MakeHandle(open(folder->host.c_str(), kOpenFlags));
    // Short of open files, a folder is opened by its path, which takes one
    // handle where going down from a kept folder takes two at a time. The
    // folder itself is still not entered when it has become a link.
    if (frugal) {
        const std::string host = HostPath(folder);
        if (host.size() < PATH_MAX) return MakeHandle(open(host.c_str(), kOpenBelowFlags));
    }
    HandlePtr base = std::move(plan.base);
    std::vector<Folder>& between = plan.between;
    if (!base) {
        // Nothing kept on the way up: start again from the start folder.
        const Folder top = std::move(between.back());
        between.pop_back();
        base = MakeHandle(open(top->host.c_str(), kOpenFlags));
        if (!base) return nullptr;
        std::lock_guard lock(mutex);
        if (top->unopened > 0) Keep(top, base);
    }
    for (auto it = between.rbegin(); it != between.rend(); ++it) {
        base = MakeHandle(openat(base->get(), (*it)->name.c_str(), kOpenBelowFlags));
        if (!base) return nullptr;
        std::lock_guard lock(mutex);
        if ((*it)->unopened > 0) Keep(*it, base);
    }
    return MakeHandle(openat(base->get(), folder->name.c_str(), kOpenBelowFlags));
}

bool ListingReader::Shared::Read(const Folder& folder, OpenPlan plan, Listing& out,
                                 HandlePtr& handle, bool& short_) {
    const bool checkSystemDir = folder->checkSystemDir;
    const std::string host = checkSystemDir || cache ? HostPath(folder) : std::string();
    // A folder the cache answers is not opened; one it does not is read
    // whole and remembered when it may be.
    const Node* top = folder.get();
    while (top->parent) top = top->parent.get();
    if (cache && cache->Answer(host, top->host, matcher, checkSystemDir, out))
        return Found(folder, out, true);
    handle = Open(folder, std::move(plan));
    if (!handle) {
        short_ = ShortOfResources(errno);
        return false;
    }
    const int fd = handle->get();
    // With the cache on, every entry a search may need is recorded as it
    // comes, in the folder's order, and the folder remembered once read.
    internal::ListingCache::Recording recording;
    if (cache) cache->Begin(fd, host, recording);

    internal::EntryReader entries(fd, folder->shortReadIsEnd);
    const char* name = nullptr;
    unsigned char type = 0;
    for (int rc; (rc = entries.Next(name, type)) != 0;) {
        if (rc < 0) return false;  // an unreadable folder lists nothing
        // A read that returns after the reader has gone (a stalled drive
        // come back) goes no further.
        if (quit.load(std::memory_order_relaxed)) return false;
        if (name[0] == '.') continue;                      // hidden
        if (std::strchr(name, '\\') != nullptr) continue;  // no DOS path names it
        const std::string_view nameView(name);
        if (recording.on) {
            if (type == DT_UNKNOWN) {
                struct stat st;
                if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone
                type = S_ISLNK(st.st_mode)   ? DT_LNK
                       : S_ISDIR(st.st_mode) ? DT_DIR
                       : S_ISREG(st.st_mode) ? DT_REG
                                             : DT_FIFO;
            }
            if (type == DT_REG) {
                recording.Add(internal::CachedKind::kFile, nameView);
            } else if (type == DT_LNK) {
                recording.Add(internal::CachedKind::kLink, nameView);
            } else if (type == DT_DIR) {
                recording.Add(internal::CachedKind::kFolder, nameView);
            }  // a device, FIFO or socket is a system entry: never listed
        }
        bool isFolder = false;
        if (type == DT_REG) {
            // Cheapest test first: a file's name decides.
            if (!matcher.Match(nameView)) continue;
        } else if (type == DT_LNK) {
            // Links to folders are never entered, so a link whose name does
            // not match needs no look at what it names.
            if (!matcher.Match(nameView)) continue;
            uint8_t attrib = 0;
            if (!internal::Classify(fd, host, checkSystemDir, name, type, attrib)) continue;
            if (attrib & kAttrSystem) continue;  // a link to a device
        } else {
            uint8_t attrib = 0;
            if (!internal::Classify(fd, host, checkSystemDir, name, type, attrib)) continue;
            if (attrib & kAttrSystem) continue;
            isFolder = (attrib & kAttrSubdir) != 0;
            if (!isFolder && !matcher.Match(nameView)) continue;
        }
        out.items.push_back({static_cast<uint32_t>(out.names.size()),
                             static_cast<uint32_t>(nameView.size()), isFolder});
        out.names.append(nameView);
    }
    if (cache) cache->Remember(host, top->host, recording);
    return Found(folder, out, false);
}

// The listing of `folder` from the listing cache, when it answers for it.
bool ListingReader::Shared::Answer(const Folder& folder, Listing& out) {
    if (!cache->Remembers()) return false;
    const Node* top = folder.get();
    while (top->parent) top = top->parent.get();
    if (!cache->Answer(HostPath(folder), top->host, matcher, folder->checkSystemDir, out)) {
        return false;
    }
    return Found(folder, out, true);
}

// The listing of `folder` put in listing order (unless `sorted` says it is),
// with a node for each subfolder.
bool ListingReader::Shared::Found(const Folder& folder, Listing& out, bool sorted) {
    const Listing& l = out;
    if (!sorted) {
        std::sort(out.items.begin(), out.items.end(),
                  [&l](const Listing::Item& a, const Listing::Item& b) {
                      return CompareNames(l.Name(a), l.Name(b)) < 0;
                  });
    }
    for (const Listing::Item& it : out.items) {
        if (!it.folder) continue;
        auto sub = std::make_shared<Node>();
        sub->parent = folder;
        sub->name.assign(out.Name(it));
        sub->depth = folder->depth + 1;
        sub->place = out.folders.size();
        if (folder->marked) {
            Mark(sub, internal::JoinHost(HostPath(folder), sub->name));
        } else {
            sub->shortReadIsEnd = folder->shortReadIsEnd;
        }
        out.folders.push_back(std::move(sub));
    }
    return true;
}

}  // namespace dos
