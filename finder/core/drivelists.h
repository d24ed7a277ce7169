// The drive dialog's lists without any window: what the dialog shows when it
// opens (line 1's drives and the history of the settings file, and the drive
// probe), and line 1's letters that its OK writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// The entry of drive number `n` (1 for A:): the letter and a colon.
std::string DriveEntry(int n);

/// What the drive dialog shows when it opens, each list in its sorted order.
struct DriveLists {
    /// The always-on-top digit read (1 without a settings file); OK writes it back.
    int16_t nAlwaysOnTop = 1;
    /// "Selected": the drives of line 1 as entries ("C:"), or the start-up
    /// drive without a settings file.
    std::vector<std::string> selected;
    /// The history lines under the prefix rule.
    std::vector<std::string> history;
    /// "Availiable": the drives the probe could make current, but the selected.
    std::vector<std::string> available;
};

/// Reads the settings file into `lists`, then runs the drive probe. 0, or -1
/// after a read error of the settings file (the lists as far as they were
/// read, and no probe).
int ReadDriveLists(DriveLists& lists);

/// The drive probe: the entry of every drive, A: to Z:, that can be made
/// current. It does not restore the current drive: the last drive that could
/// be made current stays current.
std::vector<std::string> ProbeDrives();

/// Line 1's letters for the selected entries: each entry without its last
/// character, the colon.
std::string SelectedLetters(const std::vector<std::string>& selected);
