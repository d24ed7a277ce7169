// Resource ids of the file finder's windows and the tables that are not in the
// XRC file: the accelerator table and the string table.
#pragma once

#include <cstddef>

// Resources (menu, accelerators, icon and document string share id 2).
inline constexpr int IDR_MAINFRAME = 2;
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDD_FORM = 101;
inline constexpr int IDD_RESULTS = 102;
inline constexpr int IDD_DRIVES = 104;

// Menu and accelerator commands. The toolkit takes command ids below 32767, so
// each is the command number of the menu and accelerator tables less 25000
// (clear of the toolkit's own ids 4999 to 5999).
inline constexpr int CommandId(int number) { return number - 25000; }
inline constexpr int ID_SELECT_DRIVES = CommandId(32769);
inline constexpr int ID_ALWAYS_ON_TOP = CommandId(32770);
inline constexpr int ID_FILE_NEW = CommandId(57600);
inline constexpr int ID_FILE_OPEN = CommandId(57601);
inline constexpr int ID_FILE_CLOSE = CommandId(57602);
inline constexpr int ID_FILE_SAVE = CommandId(57603);
inline constexpr int ID_FILE_SAVE_AS = CommandId(57604);
inline constexpr int ID_EDIT_COPY = CommandId(57634);
inline constexpr int ID_EDIT_CUT = CommandId(57635);
inline constexpr int ID_EDIT_PASTE = CommandId(57637);
inline constexpr int ID_EDIT_UNDO = CommandId(57643);
inline constexpr int ID_APP_ABOUT = CommandId(57664);
inline constexpr int ID_APP_EXIT = CommandId(57665);
inline constexpr int ID_NEXT_PANE = CommandId(57680);
inline constexpr int ID_PREV_PANE = CommandId(57681);

// Controls of the main form (template 101).
inline constexpr int IDC_FIND = 102;
inline constexpr int IDC_FILESPEC = 105;

// Controls of the results dialog (template 102). OK is wxID_OK.
inline constexpr int IDC_COPY = 3;
inline constexpr int IDC_RESULTS = 101;
inline constexpr int IDC_COUNT = 110;
inline constexpr int IDC_DRIVES = 112;

// Controls of the progress window of a long search. Cancel is wxID_CANCEL.
inline constexpr int IDC_SEARCH_FOLDER = 120;
inline constexpr int IDC_SEARCH_FOUND = 121;

// Controls of the drive selection dialog (template 104). OK and Cancel are
// wxID_OK and wxID_CANCEL.
inline constexpr int IDC_HISTORY = 111;
inline constexpr int IDC_AVAILABLE = 169;
inline constexpr int IDC_AVAILABLE_LABEL = 170;
inline constexpr int IDC_SELECT_ALL = 171;
inline constexpr int IDC_DELETE_ALL = 175;
inline constexpr int IDC_SELECTED = 178;
inline constexpr int IDC_SELECTED_LABEL = 179;

// String table.
inline constexpr const char* IDS_DOCUMENT = "Trovel 2.0";   // string 2: the window title
inline constexpr const char* IDS_APP_TITLE = "Trovel 2.0";  // string 57344: message box caption
inline constexpr const char* IDS_INTERNAL_FAILURE = "Internal application error.";
inline constexpr const char* IDS_COMMAND_FAILURE = "Command failed.";
inline constexpr const char* IDS_FAILED_TO_CREATE_DOC = "Failed to create empty document.";
inline constexpr const char* IDS_SEARCH_STOPPED = "Trovel 2.0 - Search Stopped";
// The results box's last line when it holds only the first of the files
// found: lines shown, files found, then the command that lists them all.
inline constexpr const char* IDS_RESULTS_LEFT_OUT =
    "Only the first %zu of the %lld files found are shown here. tvfind lists them all: %s";
inline constexpr const char* IDS_ALWAYS_ON_TOP_PROMPT = "Toggle Screen Always on Top";
// The prompt of "Always on Top" where the desktop decides what stays on top.
inline constexpr const char* IDS_DESKTOP_DECIDES_ON_TOP =
    "The desktop decides which windows stay on top";
// When the program itself ran short of open files or memory.
inline constexpr const char* IDS_FOLDERS_NOT_SEARCHED =
    "Some folders could not be searched: Trovel 2.0 has too many files open or too little "
    "memory. The results are incomplete.";
inline constexpr const char* IDS_OUT_OF_MEMORY =
    "Not enough memory to finish. Close other programs, or search fewer drives, and try again.";

/// One entry of accelerator table 2: modifier flags as wxAcceleratorEntry
/// takes them, a key code, and the command.
struct AccelEntry {
    int flags;
    int key;
    int command;
};

/// Accelerator table 2, thirteen keys; filled in mainfrm.cpp.
extern const AccelEntry kAccelerators[13];
