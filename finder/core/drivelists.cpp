/*
 * Fills the drive lists from the settings file and a probe of drives 1 to 26. The file's first
 * line gives the selected drives and the lines after it the history; if it cannot be opened, only
 * the settings drive is selected. Probed drives not selected become available.
 */
#include "finder/core/drivelists.h"

#include "dos/dos.h"
#include "finder/core/listrules.h"
#include "finder/core/settings.h"

// Drive 3 gives "C:", since 64 + 3 is 'C'.
std::string DriveEntry(int n) { return {static_cast<char>(64 + n), ':'}; }

int ReadDriveLists(DriveLists& lists) {
    lists = {};
    if (OpenSettingsRead() != 0) {
        listrules::AddSorted(lists.selected, g_szSettingsDrive);
        lists.nAlwaysOnTop = 1;
    } else {
        std::string line;
        const bool haveLine = ReadFirstLine(line);
        lists.nAlwaysOnTop = static_cast<int16_t>(haveLine ? DigitValue(line) : 0);
        for (char letter : DriveLettersOfLine(line))
            listrules::AddSorted(lists.selected, std::string{letter, ':'});
        std::vector<std::string> lines;
        std::string text;
        while (haveLine && ReadHistoryLine(text)) lines.push_back(text);
        lists.history = listrules::SortedList(lines);
        // A read error abandons the step before the probe.
        if (CloseSettings() != 0) return -1;
    }
    // Has to follow the selection, which decides what is left out here.
    for (const std::string& entry : ProbeDrives()) {
        if (listrules::FindPrefix(lists.selected, entry) < 0)
            listrules::AddSorted(lists.available, entry);
    }
    return 0;
}

std::vector<std::string> ProbeDrives() {
    std::vector<std::string> drives;
    for (int n = 1; n <= 26; ++n) {
        if (dos::ChangeDrive(n) == 0 && dos::GetDrive() == n) drives.push_back(DriveEntry(n));
    }
    return drives;
}

std::string SelectedLetters(const std::vector<std::string>& selected) {
    std::string letters;
    for (const std::string& entry : selected) {
        // Drops the colon, so "C:" and "D:" give "CD"; the check keeps size() - 1 from wrapping.
        if (!entry.empty()) letters += entry.substr(0, entry.size() - 1);
    }
    return letters;
}
