// bench_history: how long the file finder takes to bring up its main window
// with a long specification history, beside an empty one. For each history
// size it times the start-up to the main window (the view loads the history),
// Ctrl+N (the history merged again) and the drive dialog's start (the history
// read into its hidden list), as medians of several runs. Needs a display
// (bench/history.sh runs it under a virtual X server when there is none).
//
//   bench_history [LINES [RUNS]]    (default: 10000 lines, 5 runs)
//
// A last row starts with a settings file of 2 GiB (its history one line).
// Exit status 1 when the start-up with LINES lines takes more than 0.2 s
// longer than with none, or the start-up with the 2 GiB file more than 0.5 s.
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
#include "finder/dlgview.h"
#include "finder/drivesdlg.h"
#include "finder/resource.h"
#include "finder/tvapp.h"

wxIMPLEMENT_APP_NO_MAIN(CTvApp);

namespace fs = std::filesystem;

namespace {

using bench::Clock;
using bench::Median;
using bench::Seconds;

// A history as a long-time user's file holds it: distinct specifications of
// different shapes, most of them not prefixes of one another.
std::string History(int lines) {
    std::string text = "1C\r\n";
    static const char* const kShapes[] = {"*.%s%d", "REPORT%d.*", "%s%d.TXT", "NOTE?%d.DOC"};
    static const char* const kWords[] = {"TXT", "memo", "Letter", "data"};
    char buf[64];
    for (int i = 0; i < lines; ++i) {
        std::snprintf(buf, sizeof buf, kShapes[i % 4], kWords[(i / 4) % 4], i);
        // Shapes without a word take the number as their first argument.
        if (i % 4 == 1 || i % 4 == 3) std::snprintf(buf, sizeof buf, kShapes[i % 4], i);
        text += buf;
        text += "\r\n";
    }
    return text;
}

struct Times {
    double start = 0;
    double fileNew = 0;
    double drives = 0;
    size_t items = 0;
};

// A history of `lines` lines, or (with a negative count) a settings file of
// 2 GiB whose history is one line: its first specification, then a hole.
Times RunOnce(const fs::path& dir, int lines) {
    if (lines >= 0) {
        std::ofstream(dir / "trovel2.sys", std::ios::binary) << History(lines);
    } else {
        std::ofstream(dir / "trovel2.sys", std::ios::binary) << "1C\r\n*.TXT\r\n";
        fs::resize_file(dir / "trovel2.sys", std::uintmax_t{2} << 30);
    }
    fs::current_path(dir);
    Times t;
    CTvApp& app = wxGetApp();

    Clock::time_point t0 = Clock::now();
    if (!app.InitInstance()) {
        std::fprintf(stderr, "bench_history: the main window did not come up\n");
        std::exit(2);
    }
    t.start = Seconds(t0);

    wxDocument* doc = app.GetDocManager()->GetCurrentDocument();
    auto* view = doc ? dynamic_cast<CDlgView*>(doc->GetFirstView()) : nullptr;
    t.items = view ? view->History().size() : 0;

    t0 = Clock::now();
    wxCommandEvent fileNew(wxEVT_MENU, ID_FILE_NEW);  // Ctrl+N as the accelerator sends it
    app.GetMainFrame()->ProcessWindowEvent(fileNew);
    t.fileNew = Seconds(t0);

    t0 = Clock::now();
    {
        CDrivesDlg dlg(nullptr);
        dlg.OnInitDialog();
    }
    t.drives = Seconds(t0);

    // The end of the run writes the settings file back; it is made afresh for
    // the next run.
    app.ExitInstance();
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    const int lines = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    char tmpl[] = "/tmp/tvhistXXXXXX";
    if (!mkdtemp(tmpl)) return 2;
    const fs::path root = tmpl;
    fs::create_directories(root / "c" / "WORK");
    setenv("DOSDRIVES", ("C=" + (root / "c").string()).c_str(), 1);
    setenv("HOME", root.c_str(), 1);

    wxApp::SetInstance(new CTvApp);
    wxLog::EnableLogging(false);
    int fakeArgc = 1;
    if (!wxEntryStart(fakeArgc, argv)) {
        std::fprintf(stderr, "bench_history: no display (run bench/history.sh)\n");
        return 2;
    }

    // The last row: a settings file of 2 GiB, read no further than the
    // history's bound.
    std::vector<int> sizes = {0, lines, -1};
    std::vector<std::vector<Times>> all(sizes.size());
    RunOnce(root / "c" / "WORK", 0);  // the toolkit's first window costs extra: not counted
    for (int r = 0; r < runs; ++r) {
        for (size_t s = 0; s < sizes.size(); ++s)
            all[s].push_back(RunOnce(root / "c" / "WORK", sizes[s]));
    }

    std::printf(
        "| history lines | items loaded | start-up (s) | Ctrl+N (s) | drive dialog (s) |\n");
    std::printf(
        "|---------------|--------------|--------------|------------|------------------|\n");
    std::vector<double> startMedian;
    for (size_t s = 0; s < sizes.size(); ++s) {
        std::vector<double> start, fileNew, drives;
        for (const Times& t : all[s]) {
            start.push_back(t.start);
            fileNew.push_back(t.fileNew);
            drives.push_back(t.drives);
        }
        startMedian.push_back(Median(start));
        const std::string what = sizes[s] < 0 ? "2 GiB file" : std::to_string(sizes[s]);
        std::printf("| %13s | %12zu | %12.3f | %10.3f | %16.3f |\n", what.c_str(), all[s][0].items,
                    Median(start), Median(fileNew), Median(drives));
    }
    const double extra = startMedian[1] - startMedian[0];
    std::printf("\nStart-up with %d lines: %.3f s more than with none (target: at most 0.200 s).\n",
                lines, extra);
    std::printf("Start-up with a 2 GiB settings file: %.3f s (target: well under 1 s).\n",
                startMedian[2]);

    wxTheApp->OnExit();
    wxEntryCleanup();
    fs::current_path("/");
    std::error_code ec;
    fs::remove_all(root, ec);
    return extra <= 0.2 && startMedian[2] <= 0.5 ? 0 : 1;
}
