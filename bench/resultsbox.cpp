// bench_resultsbox: how soon the results dialog shows, filled, once the user
// has asked for a search, and what it costs afterwards. Each run does what the
// search command does: makes the dialog, runs the search (the engine appending
// to the results box), shows the dialog and times until it has been painted;
// then until the box has laid out every line (the process is idle: a quarter
// of a second with at most 1% CPU); then it leaves the dialog idle for two
// more seconds, measuring the CPU time and the growth of resident memory
// meanwhile; then it closes the dialog and times until it is gone. The window
// resources and fonts are loaded first, untimed, as tv's main window has
// loaded them before its first search. Needs a display (bench/resultsbox.sh
// and bench/run.sh run it under a virtual X server when there is none).
//
//   bench_resultsbox TREE [SPEC [RUNS [LINES]]]    (default: *o*, 3 runs)
//
// TREE is the host folder searched as drive C:. LINES sets the results box's
// limit of lines in place of the program's own (to choose that limit). The last lines printed are
// "shown SECONDS", "settled SECONDS", "idle-cpu PERCENT", "idle-growth
// MIB_PER_SECOND", "close SECONDS" and "lines SHOWN" (medians), for scripts.
// Exit status 1 when showing the list takes more than 1 s after the search
// has ended.
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/log.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "finder/core/search.h"
#include "finder/core/settings.h"
#include "finder/dialogtemplate.h"
#include "finder/resultsdlg.h"

namespace fs = std::filesystem;

// Outside the unnamed namespace: wxIMPLEMENT_APP_NO_MAIN defines wxGetApp()
// for it, which nothing here calls and which would otherwise be an unused
// function of this file alone.
class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

namespace {

using bench::Clock;
using bench::Median;
using bench::Seconds;

// Lets the toolkit lay out and paint everything it has to.
void Settle(wxWindow* w) {
    for (int quiet = 0; quiet < 3;) {
        w->Update();
        if (wxTheApp->Pending()) {
            while (wxTheApp->Pending()) wxTheApp->Dispatch();
            quiet = 0;
        } else {
            wxTheApp->ProcessIdle();
            ++quiet;
        }
    }
}

// CPU seconds (user and system) the process has used so far.
double CpuSeconds() {
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Resident memory now, in MiB.
double ResidentMiB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// The event loop of a dialog that waits for the user, for `seconds`: it
// sleeps until an event or the toolkit's own idle work comes.
void IdleFor(double seconds) {
    wxEventLoop loop;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&loop](wxTimerEvent&) { loop.Exit(); });
    timer.StartOnce(static_cast<int>(seconds * 1000));
    loop.Run();
}

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_resultsbox TREE [SPEC [RUNS [LINES]]]\n");
        return 2;
    }
    const std::string tree = fs::absolute(argv[1]).string();
    const std::string spec = argc > 2 ? argv[2] : "*o*";
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    const size_t limit = argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 0;

    char tmpl[] = "/tmp/tvresultsXXXXXX";
    if (!mkdtemp(tmpl)) return 2;
    const fs::path work = tmpl;
    std::ofstream(work / "trovel2.sys", std::ios::binary) << "1C\r\n";
    fs::current_path(work);
    setenv("DOSDRIVES", ("C=" + tree).c_str(), 1);

    wxApp::SetInstance(new BenchApp);
    wxLog::EnableLogging(false);
    int fakeArgc = 1;
    if (!wxEntryStart(fakeArgc, argv)) {
        std::fprintf(stderr, "bench_resultsbox: no display\n");
        return 2;
    }
    dos::InitFromEnvironment();
    ResolveSettingsPath("tv");
    LoadWindowResources();
    g_szFileSpec = spec;

    // tv has made its main window from the same resources, in the same font,
    // before its first search: one dialog made and closed untimed does that
    // here.
    {
        auto* first = new CResultsDlg(nullptr);
        first->Destroy();
        while (wxTheApp->Pending()) wxTheApp->Dispatch();
    }
    std::vector<double> search, paint, shown, settle, settleCpu, idleCpu, idleGrowth, close;
    long lines = 0;
    long shownLines = 0;
    constexpr double kIdleSeconds = 2.0;
    for (int r = 0; r < runs; ++r) {
        // From the search command on: the dialog made, searched, shown.
        const Clock::time_point start = Clock::now();
        auto* dlg = new CResultsDlg(nullptr);
        if (limit > 0) dlg->SetResultsLimit(limit, SIZE_MAX);
        // The search runs here, timed apart, not again when the dialog shows.
        dlg->Bind(wxEVT_INIT_DIALOG, [](wxInitDialogEvent&) {});
        dlg->PushStartDirectories();
        dlg->SearchFiles(spec);
        search.push_back(Seconds(start));
        const Clock::time_point t0 = Clock::now();
        const double cpuShown = CpuSeconds();
        dlg->Show();
        // The first paint: the window and the box's first lines on screen.
        while (wxTheApp->Pending()) wxTheApp->Dispatch();
        dlg->Update();
        dlg->GetResultsBox()->Update();
        paint.push_back(Seconds(t0));
        shown.push_back(Seconds(start));
        // Then the box lays out the rest of its lines, while it waits for
        // the user: settled once a quarter of a second passes with the
        // process all but idle (at most 1% of a core).
        Settle(dlg);
        for (;;) {
            const double cpu = CpuSeconds();
            const Clock::time_point slice = Clock::now();
            IdleFor(0.25);
            if (CpuSeconds() - cpu <= 0.01 * Seconds(slice) || Seconds(t0) > 120) {
                settle.push_back(std::chrono::duration<double>(slice - t0).count());
                settleCpu.push_back(cpu - cpuShown);
                break;
            }
        }
        dlg->GetCountBox()->GetValue().ToLong(&lines);
        shownLines = dlg->GetResultsBox()->GetNumberOfLines();
        // Filled and laid out, the dialog waits for the user: it should cost
        // nothing meanwhile.
        const double cpu0 = CpuSeconds();
        const double rss0 = ResidentMiB();
        IdleFor(kIdleSeconds);
        idleCpu.push_back((CpuSeconds() - cpu0) / kIdleSeconds * 100.0);
        idleGrowth.push_back((ResidentMiB() - rss0) / kIdleSeconds);
        // OK: the dialog closes and is gone.
        const Clock::time_point t1 = Clock::now();
        dlg->Destroy();
        while (wxTheApp->Pending()) wxTheApp->Dispatch();
        wxTheApp->ProcessIdle();
        close.push_back(Seconds(t1));
    }
    std::printf(
        "Results dialog: %ld result lines, %ld lines in the box; search with appending %.3f s; "
        "painted %.3f s after the search, every line laid out after %.3f s (%.3f s of CPU); "
        "then idle %.1f%% CPU, "
        "%+.2f MiB/s; closed in %.3f s (medians of %d).\n",
        lines, shownLines, Median(search), Median(paint), Median(settle), Median(settleCpu),
        Median(idleCpu), Median(idleGrowth), Median(close), runs);
    std::printf("shown %.4f\n", Median(shown));
    std::printf("settled %.4f\n", Median(settle));
    std::printf("settle-cpu %.4f\n", Median(settleCpu));
    std::printf("idle-cpu %.2f\n", Median(idleCpu));
    std::printf("idle-growth %.3f\n", Median(idleGrowth));
    std::printf("close %.4f\n", Median(close));
    std::printf("lines %ld\n", shownLines);

    wxTheApp->OnExit();
    wxEntryCleanup();
    fs::current_path("/");
    std::error_code ec;
    fs::remove_all(work, ec);
    return Median(paint) <= 1.0 ? 0 : 1;
}
