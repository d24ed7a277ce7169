// tvfind SPEC: the finder's search from the command line. It runs what the
// results dialog runs, with the current directory as the start-up directory
// (the settings file there names the drives; without one the current drive is
// searched). Standard output gets the results box's text with "\n" line ends,
// standard error the count and the drives searched.
#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "dos/dos.h"
#include "search.h"
#include "settings.h"

namespace {

constexpr size_t kBlock = 256 * 1024;

// Standard output written in large blocks with write(2). When the reader goes
// away (a pipe into `head`), the program ends quietly with status 0, as a
// search whose output nobody reads has nothing left to report.
class Output {
public:
    Output() { buf_.reserve(kBlock + 4096); }
    void Append(std::string_view text) {
        // The box holds "\r\n" line ends; a terminal or pipe wants "\n".
        size_t start = 0;
        while (start < text.size()) {
            size_t cr = text.find("\r\n", start);
            if (cr == std::string_view::npos) {
                buf_.append(text.substr(start));
                break;
            }
            buf_.append(text.substr(start, cr - start));
            buf_.push_back('\n');
            start = cr + 2;
        }
        if (buf_.size() >= kBlock) Flush();
    }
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
    std::string buf_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tvfind SPEC   (for example: tvfind \"*.TXT\")\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);

    dos::InitFromEnvironment();
    ResolveSettingsPath("tvfind");
    g_szFileSpec = argv[1];

    if (PushStartDirectories() != 0) {
        std::fprintf(stderr, "tvfind: cannot read %s\n", SettingsPath().c_str());
        return 1;
    }

    Output out;
    std::string count;
    std::string drives;
    SearchSinks sinks;
    sinks.results = [&out](std::string_view text) { out.Append(text); };
    sinks.count = [&count](std::string_view text) { count.append(text); };
    sinks.drives = [&drives](std::string_view text) { drives.append(text); };
    SearchFiles(g_szFileSpec, sinks);

    // "No Files Found" stands in the box without a line end; give it one.
    if (count == "0") out.Append("\n");
    out.Flush();

    std::fprintf(stderr, "Files Found: %s\nOn Drives: %s\n", count.c_str(), drives.c_str());
    return 0;
}
