// The text console: an 80 x 25 screen of code page 437 cells kept in memory,
// with the DOS console library's operations over it (window, gotoxy, cprintf,
// clrscr, ...). A back end shows the screen and delivers keys: the terminal
// back end for the real program, the scripted back end for tests.
//
// Coordinates are 1-based (column, row). `window` takes screen coordinates;
// everything else is relative to the active window.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace conio {

constexpr int kScreenCols = 80;
constexpr int kScreenRows = 25;

enum Color {
    BLACK,
    BLUE,
    GREEN,
    CYAN,
    RED,
    MAGENTA,
    BROWN,
    LIGHTGRAY,
    DARKGRAY,
    LIGHTBLUE,
    LIGHTGREEN,
    LIGHTCYAN,
    LIGHTRED,
    LIGHTMAGENTA,
    YELLOW,
    WHITE
};
constexpr int BLINK = 128;

/// Cursor shapes for _setcursortype.
constexpr int kNoCursor = 0;
constexpr int kSolidCursor = 1;
constexpr int kNormalCursor = 2;

/// One screen cell: a code page 437 character and its attribute
/// (background x 16 + foreground, blink 128).
struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = LIGHTGRAY;
    bool operator==(const Cell&) const = default;
};

using ScreenCells = std::array<Cell, kScreenCols * kScreenRows>;

/// What gettextinfo reports.
struct text_info {
    int winleft, wintop, winright, winbottom;  // screen coordinates
    int attribute;                             // current text attribute
    int curx, cury;                            // cursor, relative to the window
};

// ---------------------------------------------------------------------------
// Key codes as getch delivers them

/// Plain keys give their character code.
constexpr int kKeyBackspace = 8;
constexpr int kKeyTab = 9;
constexpr int kKeyEnter = 13;
constexpr int kKeyEsc = 27;

/// Extended keys give 0, then their DOS scan code.
constexpr int kScanShiftTab = 15;
constexpr int kScanF1 = 59;
constexpr int kScanF3 = 61;
constexpr int kScanF10 = 68;
constexpr int kScanHome = 71;
constexpr int kScanUp = 72;
constexpr int kScanPgUp = 73;
constexpr int kScanLeft = 75;
constexpr int kScanRight = 77;
constexpr int kScanEnd = 79;
constexpr int kScanDown = 80;
constexpr int kScanPgDn = 81;
constexpr int kScanIns = 82;
constexpr int kScanDel = 83;

// ---------------------------------------------------------------------------
// Console operations

/// Makes the rectangle the active window and homes the cursor; a rectangle not
/// wholly on the screen, or empty, is ignored.
void window(int left, int top, int right, int bottom);
/// Moves the cursor inside the active window; ignored when outside it.
void gotoxy(int x, int y);
/// printf formatting; writes at the cursor in the current attribute, wrapping
/// at the window's right edge and scrolling the window up past its last row.
/// Returns the number of characters written; with a format the library can
/// use it cannot fail, since the screen is in memory (0 for one it cannot).
int cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// Writes a text as cprintf("%s") would.
int cputs(const std::string& text);
/// Fills the active window with blanks in the current attribute; homes the cursor.
void clrscr();
/// Blanks from the cursor to the window's right edge; the cursor stays.
void clreol();
/// Foreground 0..15, plus 128 for blink.
void textcolor(int color);
/// Background 0..7.
void textbackground(int color);
/// Copies the rectangle's cells (character, attribute; row after row) into
/// `buf`. Returns 1, or 0 and copies nothing when not wholly on the screen.
int gettext(int left, int top, int right, int bottom, void* buf);
/// Copies cells back from `buf`. Returns 1, or 0 when not wholly on the screen.
int puttext(int left, int top, int right, int bottom, const void* buf);
void gettextinfo(text_info* info);
/// Cursor column and row, relative to the active window.
int wherex();
int wherey();
/// One key without echo: a plain key gives its code; an extended key gives 0,
/// then its scan code on the next call.
int getch();
/// Pauses (milliseconds; whole seconds).
void delay(unsigned milliseconds);
void sleep(unsigned seconds);
/// kNoCursor, kSolidCursor or kNormalCursor.
void _setcursortype(int shape);

// ---------------------------------------------------------------------------
// Display adapter detection (graphics library names)

/// Adapter numbers: 7 Hercules monochrome, 9 VGA (the only two reported here).
constexpr int DETECT = 0;
constexpr int HERCMONO = 7;
constexpr int VGA = 9;
/// Detects the display: sets `driver` to 7 for a monochrome terminal (NO_COLOR
/// set, or fewer than 8 colours) and 9 for a colour one, or records an error
/// for graphresult when there is no usable terminal.
void detectgraph(int* driver, int* mode);
/// 0 after a successful detection, a negative code otherwise.
int graphresult();
/// The text of an error code, with the reason ("terminal is 60x20; at least
/// 80x24 is needed").
const char* grapherrormsg(int errorcode);

// ---------------------------------------------------------------------------
// The screen model and back ends

/// The screen in memory, the one source of truth, with window, cursor, attribute.
const ScreenCells& Screen();
int CursorShape();

/// Extended keys as a back end reports them: 256 + scan code.
constexpr int kExtended = 256;

/// What shows the screen and delivers keys.
class Backend {
public:
    virtual ~Backend() = default;
    /// Shows the screen as it now stands (called before each wait for a key or
    /// a pause). The cursor is given in screen coordinates (1-based).
    virtual void Present(const ScreenCells& cells, int curx, int cury, int cursorShape) = 0;
    /// Waits for one key: a plain code 1..255, or kExtended + scan code.
    virtual int ReadKey() = 0;
    /// Pauses; the scripted back end only records it.
    virtual void Pause(unsigned milliseconds) = 0;
    /// What detectgraph reports: HERCMONO or VGA, or 0 with the reason in
    /// `reason` when there is no usable display.
    virtual int Adapter(std::string& reason) {
        (void)reason;
        return VGA;
    }
    /// Sounds the bell (a bell character written by cprintf).
    virtual void Beep() {}
};

/// Makes `backend` the console's back end (the console does not own it) and
/// resets the screen, window, attribute and cursor.
void SetBackend(Backend* backend);

/// The screen as 25 lines of 80 characters (code page 437 glyphs as UTF-8).
std::string ScreenText(const ScreenCells& cells);
/// One row's characters (1-based row), as UTF-8; empty outside the screen.
std::string ScreenRow(const ScreenCells& cells, int row);
/// The screen's attributes as 25 lines of 80 two-digit hex numbers.
std::string ScreenAttrs(const ScreenCells& cells);
/// The cell at screen column `col`, row `row` (1-based); a blank cell outside.
Cell CellAt(const ScreenCells& cells, int col, int row);

/// The whole screen as the terminal back end dumps it for tests: the line
/// "screen", 25 rows of 80 characters (UTF-8), the line "attributes", 25 rows
/// of 80 two-digit hex attributes, "cursor X Y SHAPE" (screen coordinates),
/// and the closing line "end of screen". Every line ends with "\n".
std::string DumpScreen(const ScreenCells& cells, int curx, int cury, int cursorShape);

/// Code page 437 byte to its Unicode character (control bytes as their glyphs).
char32_t Cp437ToUnicode(uint8_t byte);

/// Text in code page 437 (as typed and shown on the console) in UTF-8, for
/// the host: ASCII stays as it is, every other byte becomes its character.
std::string Cp437ToUtf8(std::string_view text);

}  // namespace conio
