// bench_resultsbox: how soon the results dialog shows, filled, once the user
// has asked for a search. Each run does what the search command does: makes
// the dialog, runs the search (the engine appending to the results box), shows
// the dialog and times until it has been painted; then until the box has laid
// out every line. The window resources and fonts are loaded first, untimed,
// as tv's main window has loaded them before its first search. Needs a
// display (bench/resultsbox.sh and bench/run.sh run it under a virtual X
// server when there is none).
//
//   bench_resultsbox TREE [SPEC [RUNS]]    (default: *o*, 3 runs)
//
// TREE is the host folder searched as drive C:. The last line printed is
// "shown SECONDS" (the median), for scripts. Exit status 1 when showing the
// list takes more than 1 s after the search has ended.
#include <stdlib.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/log.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "finder/core/search.h"
#include "finder/core/settings.h"
#include "finder/framework.h"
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

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_resultsbox TREE [SPEC [RUNS]]\n");
        return 2;
    }
    const std::string tree = fs::absolute(argv[1]).string();
    const std::string spec = argc > 2 ? argv[2] : "*o*";
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;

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
    std::vector<double> search, paint, shown, settle;
    long lines = 0;
    for (int r = 0; r < runs; ++r) {
        // From the search command on: the dialog made, searched, shown.
        const Clock::time_point start = Clock::now();
        auto* dlg = new CResultsDlg(nullptr);
        // The search runs here, timed apart, not again when the dialog shows.
        dlg->Bind(wxEVT_INIT_DIALOG, [](wxInitDialogEvent&) {});
        dlg->PushStartDirectories();
        dlg->SearchFiles(spec);
        search.push_back(Seconds(start));
        const Clock::time_point t0 = Clock::now();
        dlg->Show();
        // The first paint: the window and the box's first lines on screen.
        while (wxTheApp->Pending()) wxTheApp->Dispatch();
        dlg->Update();
        dlg->GetResultsBox()->Update();
        paint.push_back(Seconds(t0));
        shown.push_back(Seconds(start));
        // Then the box lays out the rest of its lines while idle.
        Settle(dlg);
        settle.push_back(Seconds(t0));
        dlg->GetCountBox()->GetValue().ToLong(&lines);
        dlg->Destroy();
        while (wxTheApp->Pending()) wxTheApp->Dispatch();
        wxTheApp->ProcessIdle();
    }
    std::printf(
        "Results dialog: %ld result lines; search with appending %.3f s; painted %.3f s after "
        "the search, every line laid out after %.3f s (medians of %d).\n",
        lines, Median(search), Median(paint), Median(settle), runs);
    std::printf("shown %.4f\n", Median(shown));

    wxTheApp->OnExit();
    wxEntryCleanup();
    fs::current_path("/");
    std::error_code ec;
    fs::remove_all(work, ec);
    return Median(paint) <= 1.0 ? 0 : 1;
}
