// tvfind SPEC: the finder's search from the command line. It runs what the
// results dialog runs, with the current directory as the start-up directory
// (the settings file there names the drives; without one the current drive is
// searched). Standard output gets the results box's text with "\n" line ends,
// standard error the count and the drives searched. Options choose other
// drives, host paths and NUL-ended lines for other programs.
#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"
#include "finder/core/search.h"
#include "finder/core/settings.h"

namespace {

constexpr size_t kBlock = 256 * 1024;

// Exit status when the search could not be completed for want of the
// program's own resources (open files, memory).
constexpr int kStatusShortOfResources = 3;

// Set by Ctrl-C (SIGINT) or SIGTERM: the search stops at once, whatever a
// folder's read is doing (a read that never returns is left behind), and
// reports what it found up to then. A second one ends the program at once.
std::atomic<bool> g_interrupted{false};
std::atomic<int> g_stopSignal{0};
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnInterrupt(int sig) {
    if (g_stopSignal.exchange(sig) != 0) _exit(128 + sig);
    g_interrupted.store(true);
}

void CatchInterrupt() {
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

constexpr const char kUsage[] =
    "usage: tvfind [-0] [--host] [--drives LETTERS] [--cache | --no-cache] SPEC\n"
    "  (for example: tvfind \"*.TXT\")\n";

constexpr const char kHelp[] =
    "Finds the files whose names match SPEC, a file specification with DOS\n"
    "wildcards, on the drives named in trovel2.sys in the current directory\n"
    "(the current drive when there is none), as the Trovel 2.0 file finder does.\n"
    "Result lines go to standard output, then \"Files Found: N\" and\n"
    "\"On Drives: ...\" to standard error.\n"
    "\n"
    "Options:\n"
    "  -0, --print0       end each result line with NUL instead of a line feed\n"
    "                     (for xargs -0); nothing is printed when nothing matched\n"
    "      --host         print host paths (/home/ann/notes.txt) instead of DOS\n"
    "                     paths; nothing is printed when nothing matched\n"
    "      --drives LETTERS\n"
    "                     search these drives (for example CD) instead of those\n"
    "                     of the settings file\n"
    "      --cache        remember folder listings for the next search, and read\n"
    "                     again only the folders that changed since the last one\n"
    "                     (TROVEL_CACHE=1 does the same)\n"
    "      --no-cache     read every folder from the disk, and leave the listing\n"
    "                     cache as it is, whatever TROVEL_CACHE says (the default;\n"
    "                     TROVEL_NO_CACHE=1 does the same)\n"
    "      --help         show this help and exit\n"
    "      --version      show the version and exit\n"
    "\n"
    "DOSDRIVES maps drive letters to host folders ('C=/home/ann;D=/srv/data').\n"
    "With the cache, folder listings are remembered in $XDG_CACHE_HOME/trovel\n"
    "(~/.cache/trovel), and a repeated search reads again only the folders that\n"
    "changed: its results are those of a search without the cache. Network and\n"
    "FUSE drives are always read from the disk.\n"
    "Ctrl-C (or SIGTERM) stops the search at once, even while a folder's read\n"
    "hangs: what was found up to then is printed as usual. A second Ctrl-C\n"
    "ends the program at once.\n"
    "Exit status: 0 after a search, 1 when the settings file cannot be read,\n"
    "2 for a usage error, 3 when folders could not be searched because the\n"
    "program ran short of open files or memory (the results are incomplete and\n"
    "the folders are named on standard error), 130 after a search stopped by\n"
    "Ctrl-C (143 by SIGTERM).\n";

struct Options {
    bool print0 = false;
    bool host = false;
    bool haveDrives = false;
    bool cache = false;
    bool noCache = false;
    std::string drives;
    std::string spec;
};

enum class Parsed { kSearch, kHelp, kVersion, kUsageError };

// Reads the command line; `error` says what is wrong for kUsageError (empty
// when only the usage line is to be shown).
Parsed ParseArguments(int argc, char** argv, Options& opt, std::string& error) {
    bool haveSpec = false;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!optionsEnd && arg.size() > 1 && arg[0] == '-') {
            if (arg == "--") {
                optionsEnd = true;
            } else if (arg == "--help") {
                return Parsed::kHelp;
            } else if (arg == "--version") {
                return Parsed::kVersion;
            } else if (arg == "-0" || arg == "--print0") {
                opt.print0 = true;
            } else if (arg == "--host") {
                opt.host = true;
            } else if (arg == "--cache") {
                opt.cache = true;
            } else if (arg == "--no-cache") {
                opt.noCache = true;
            } else if (arg == "--drives" || arg.starts_with("--drives=")) {
                std::string_view letters;
                if (arg == "--drives") {
                    if (i + 1 >= argc) {
                        error = "option --drives needs LETTERS";
                        return Parsed::kUsageError;
                    }
                    letters = argv[++i];
                } else {
                    letters = arg.substr(std::strlen("--drives="));
                }
                opt.drives.clear();
                for (char c : letters) {
                    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
                        error = "--drives takes drive letters, not '" + std::string(letters) + "'";
                        return Parsed::kUsageError;
                    }
                    opt.drives.push_back(static_cast<char>(c & ~0x20));
                }
                if (opt.drives.empty()) {
                    error = "option --drives needs LETTERS";
                    return Parsed::kUsageError;
                }
                opt.haveDrives = true;
            } else {
                error = "unknown option " + std::string(arg);
                return Parsed::kUsageError;
            }
        } else if (!haveSpec) {
            opt.spec = arg;
            haveSpec = true;
        } else {
            error = "one SPEC only (quote it so that the shell leaves its wildcards alone)";
            return Parsed::kUsageError;
        }
    }
    if (!haveSpec) return Parsed::kUsageError;
    return Parsed::kSearch;
}

// Standard output written in large blocks with write(2). When the reader goes
// away (a pipe into `head`), the program ends quietly with status 0, as a
// search whose output nobody reads has nothing left to report.
class Output {
public:
    Output(bool host, char lineEnd) : host_(host), lineEnd_(lineEnd) {
        buf_.reserve(kBlock + 4096);
    }

    /// Files found: each its DOS path or host path and the line end. With
    /// line feeds as ends, a control code in a name is shown as the code
    /// page's picture for it, so that every file is one line; NUL-ended
    /// lines keep every byte.
    void Records(const ResultRecords& records) {
        for (size_t i = 0; i < records.Size(); ++i) {
            const std::string_view text = host_ ? records.Host(i) : records.Line(i);
            if (lineEnd_ == '\n' && dos::HasControlCodes(text)) {
                buf_.append(dos::PictureControlCodes(text));
            } else {
                buf_.append(text);
            }
            buf_.push_back(lineEnd_);
        }
        if (buf_.size() >= kBlock) Flush();
    }
    void Text(std::string_view text) { buf_.append(text); }

    void Flush() {
        size_t done = 0;
        while (done < buf_.size()) {
            ssize_t n = write(STDOUT_FILENO, buf_.data() + done, buf_.size() - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno == EPIPE) std::_Exit(0);
                std::fprintf(stderr, "tvfind: cannot write results: %s\n", std::strerror(errno));
                std::_Exit(1);
            }
            done += static_cast<size_t>(n);
        }
        buf_.clear();
    }

private:
    bool host_;
    char lineEnd_;
    std::string buf_;
};

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    std::string error;
    switch (ParseArguments(argc, argv, opt, error)) {
        case Parsed::kHelp:
            std::fputs(kUsage, stdout);
            std::fputs("\n", stdout);
            std::fputs(kHelp, stdout);
            return 0;
        case Parsed::kVersion:
            // The version record's form (build number in three digits) and
            // the package's, which name the same release.
            std::printf("tvfind (Trovel 2.0) %s (package %s)\n", TROVEL_VERSION,
                        TROVEL_PACKAGE_VERSION);
            return 0;
        case Parsed::kUsageError:
            if (!error.empty()) std::fprintf(stderr, "tvfind: %s\n", error.c_str());
            std::fputs(kUsage, stderr);
            return 2;
        case Parsed::kSearch:
            break;
    }
    signal(SIGPIPE, SIG_IGN);

    dos::InitFromEnvironment();
    // Off unless asked for; --no-cache wins over --cache and TROVEL_CACHE.
    dos::SetListingCache(!opt.noCache && (opt.cache || dos::ListingCacheAskedFor()));
    ResolveSettingsPath("tvfind");
    g_szFileSpec = opt.spec;

    if (opt.haveDrives) {
        PushDriveRoots(opt.drives);
    } else if (PushStartDirectories() != 0) {
        std::fprintf(stderr, "tvfind: cannot read %s\n", SettingsPath().c_str());
        return 1;
    }

    // Host paths and NUL-ended lines are for other programs: standard output
    // then holds names of files only, and nothing when nothing matched.
    const bool namesOnly = opt.print0 || opt.host;
    Output out(opt.host, opt.print0 ? '\0' : '\n');
    std::string count;
    std::string drives;
    std::string notice;
    SearchSinks sinks;
    // The files come as records of the DOS path and the host path, so that
    // host paths cost no lookup.
    sinks.records = [&out](const ResultRecords& records) { out.Records(records); };
    sinks.notice = [&notice](std::string_view text) { notice.append(text); };
    sinks.count = [&count](std::string_view text) { count.append(text); };
    sinks.drives = [&drives](std::string_view text) { drives.append(text); };
    // Folders the search could not open for want of open files: named after
    // the counts, so that nobody takes the results for complete.
    std::vector<std::string> unsearched;
    sinks.unsearched = [&unsearched](std::string_view folder) { unsearched.emplace_back(folder); };
    // While a folder is slow (a stalled drive), what was found before it is
    // written out, so that the results so far reach a pipe.
    sinks.progress = [&out](std::string_view, long long) { out.Flush(); };
    SearchControl control;
    control.cancel = &g_interrupted;
    CatchInterrupt();
    try {
        SearchFiles(g_szFileSpec, sinks, control);
    } catch (const std::bad_alloc&) {
        out.Flush();
        std::fputs("tvfind: not enough memory to finish the search; the results are incomplete\n",
                   stderr);
        return kStatusShortOfResources;
    }

    // "No Files Found" stands in the box without a line end; give it one.
    if (!notice.empty() && !namesOnly) {
        out.Text(notice);
        out.Text("\n");
    }
    out.Flush();

    std::fprintf(stderr, "Files Found: %s\nOn Drives: %s\n", count.c_str(), drives.c_str());
    if (!unsearched.empty()) {
        std::fprintf(stderr,
                     "tvfind: %zu folder(s) could not be searched, the program having too many "
                     "files open or too little memory; the results are incomplete:\n",
                     unsearched.size());
        for (const std::string& folder : unsearched) std::fprintf(stderr, "  %s\n", folder.c_str());
        if (!g_interrupted.load()) return kStatusShortOfResources;
    }
    if (g_interrupted.load()) {
        // Stopped by Ctrl-C or SIGTERM: the status a shell gives a program
        // that the signal ended. A helper may still sit in a read that never
        // returns; nothing of the program waits for it or is torn down under
        // it on the way out.
        std::_Exit(128 + g_stopSignal.load());
    }
    return 0;
}
