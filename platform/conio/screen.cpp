// The screen model: the 80 x 25 cells, the active window, the cursor and the
// text attribute, and the console operations that work on them. Nothing here
// touches the terminal; the back end shows the cells when the program waits.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "conio/conio.h"
#include "conio/console_internal.h"
#include "conio/cp437.h"

namespace conio {
namespace {

struct Console {
    ScreenCells cells{};
    int left = 1, top = 1, right = kScreenCols, bottom = kScreenRows;
    int x = 1, y = 1;  // cursor, relative to the window
    uint8_t attr = LIGHTGRAY;
    int cursorShape = kNormalCursor;
    int pendingScan = -1;  // second half of an extended key
    Backend* backend = nullptr;
    int graphResult = 0;
    std::string graphReason;
};

Console& Con() {
    static Console console;
    return console;
}

Backend& Active() {
    Console& c = Con();
    return c.backend ? *c.backend : DefaultBackend();
}

Cell& At(int col, int row) { return Con().cells[(row - 1) * kScreenCols + (col - 1)]; }

bool OnScreen(int left, int top, int right, int bottom) {
    return left >= 1 && top >= 1 && right <= kScreenCols && bottom <= kScreenRows &&
           left <= right && top <= bottom;
}

// Moves the window's rows up by one and blanks its last row in the current
// attribute.
void ScrollUp() {
    Console& c = Con();
    for (int row = c.top; row < c.bottom; ++row) {
        for (int col = c.left; col <= c.right; ++col) At(col, row) = At(col, row + 1);
    }
    for (int col = c.left; col <= c.right; ++col) At(col, c.bottom) = Cell{' ', c.attr};
}

// One byte of console output, as the DOS console library writes it: BEL sounds,
// BS steps back inside the line, CR returns to the window's left edge, LF only
// goes down a row (no carriage return), every other byte is a character. The
// cursor wraps at the right edge at once, and running past the last row
// scrolls the window up, even after a character in its bottom-right cell.
void PutByte(uint8_t ch) {
    Console& c = Con();
    const int width = c.right - c.left + 1;
    const int height = c.bottom - c.top + 1;
    switch (ch) {
        case '\a':
            Active().Beep();
            return;
        case '\b':
            if (c.x > 1) --c.x;
            return;
        case '\r':
            c.x = 1;
            return;
        case '\n':
            ++c.y;
            break;
        default:
            At(c.left + c.x - 1, c.top + c.y - 1) = Cell{ch, c.attr};
            if (++c.x > width) {
                c.x = 1;
                ++c.y;
            }
            break;
    }
    if (c.y > height) {
        ScrollUp();
        c.y = height;
    }
}

void Present() {
    Console& c = Con();
    Active().Present(c.cells, c.left + c.x - 1, c.top + c.y - 1, c.cursorShape);
}

}  // namespace

void ResetConsole() {
    Console& c = Con();
    Backend* backend = c.backend;
    c = Console{};
    c.backend = backend;
}

void SetBackend(Backend* backend) {
    Con().backend = backend;
    ResetConsole();
}

const ScreenCells& Screen() { return Con().cells; }

int CursorShape() { return Con().cursorShape; }

void window(int left, int top, int right, int bottom) {
    if (!OnScreen(left, top, right, bottom)) return;
    Console& c = Con();
    c.left = left;
    c.top = top;
    c.right = right;
    c.bottom = bottom;
    c.x = 1;
    c.y = 1;
}

void gotoxy(int x, int y) {
    Console& c = Con();
    if (x < 1 || y < 1 || x > c.right - c.left + 1 || y > c.bottom - c.top + 1) return;
    c.x = x;
    c.y = y;
}

int cputs(const std::string& text) {
    for (char ch : text) PutByte(static_cast<uint8_t>(ch));
    return static_cast<int>(text.size());
}

int cprintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length < 0) {
        // A format the library cannot use: nothing is written.
        va_end(again);
        return 0;
    }
    std::string text(static_cast<size_t>(length) + 1, '\0');
    // The same format and arguments again, into room for all of it: this
    // call cannot fail where the first one succeeded.
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    text.resize(static_cast<size_t>(length));
    return cputs(text);
}

void clrscr() {
    Console& c = Con();
    for (int row = c.top; row <= c.bottom; ++row) {
        for (int col = c.left; col <= c.right; ++col) At(col, row) = Cell{' ', c.attr};
    }
    c.x = 1;
    c.y = 1;
}

void clreol() {
    Console& c = Con();
    const int row = c.top + c.y - 1;
    for (int col = c.left + c.x - 1; col <= c.right; ++col) At(col, row) = Cell{' ', c.attr};
}

void textcolor(int color) {
    Console& c = Con();
    c.attr = static_cast<uint8_t>((c.attr & 0x70) | (color & 0x8F));
}

void textbackground(int color) {
    Console& c = Con();
    c.attr = static_cast<uint8_t>((c.attr & 0x8F) | ((color & 0x07) << 4));
}

int gettext(int left, int top, int right, int bottom, void* buf) {
    if (!OnScreen(left, top, right, bottom) || buf == nullptr) return 0;
    auto* out = static_cast<uint8_t*>(buf);
    for (int row = top; row <= bottom; ++row) {
        for (int col = left; col <= right; ++col) {
            const Cell& cell = At(col, row);
            *out++ = cell.ch;
            *out++ = cell.attr;
        }
    }
    return 1;
}

int puttext(int left, int top, int right, int bottom, const void* buf) {
    if (!OnScreen(left, top, right, bottom) || buf == nullptr) return 0;
    const auto* in = static_cast<const uint8_t*>(buf);
    for (int row = top; row <= bottom; ++row) {
        for (int col = left; col <= right; ++col) {
            At(col, row) = Cell{in[0], in[1]};
            in += 2;
        }
    }
    return 1;
}

void gettextinfo(text_info* info) {
    if (info == nullptr) return;
    const Console& c = Con();
    info->winleft = c.left;
    info->wintop = c.top;
    info->winright = c.right;
    info->winbottom = c.bottom;
    info->attribute = c.attr;
    info->curx = c.x;
    info->cury = c.y;
}

int wherex() { return Con().x; }

int wherey() { return Con().y; }

int getch() {
    Console& c = Con();
    if (c.pendingScan >= 0) {
        const int scan = c.pendingScan;
        c.pendingScan = -1;
        return scan;
    }
    Present();
    const int key = Active().ReadKey();
    if (key >= kExtended) {
        c.pendingScan = key - kExtended;
        return 0;
    }
    return key;
}

void delay(unsigned milliseconds) {
    Present();
    Active().Pause(milliseconds);
}

void sleep(unsigned seconds) {
    Present();
    Active().Pause(seconds * 1000u);
}

void _setcursortype(int shape) {
    if (shape == kNoCursor || shape == kSolidCursor || shape == kNormalCursor) {
        Con().cursorShape = shape;
    }
}

// ---------------------------------------------------------------------------
// Adapter detection

namespace {
constexpr int kGrOk = 0;
constexpr int kGrNotDetected = -2;
}  // namespace

void detectgraph(int* driver, int* mode) {
    Console& c = Con();
    std::string reason;
    const int found = c.backend ? c.backend->Adapter(reason) : ProbeTerminalAdapter(reason);
    int result = found;
    if (found > 0) {
        c.graphResult = kGrOk;
        c.graphReason.clear();
    } else {
        c.graphResult = kGrNotDetected;
        c.graphReason = reason;
        result = kGrNotDetected;
    }
    if (driver != nullptr) *driver = result;
    // The modes the graphics library reports: VGAHI (2) and HERCMONOHI (0).
    if (mode != nullptr) *mode = found == VGA ? 2 : 0;
}

int graphresult() {
    // Reading the result clears it, as in the graphics library.
    Console& c = Con();
    const int result = c.graphResult;
    c.graphResult = kGrOk;
    return result;
}

const char* grapherrormsg(int errorcode) {
    const Console& c = Con();
    if (errorcode == kGrOk) return "No error";
    if (errorcode == kGrNotDetected) {
        return c.graphReason.empty() ? "Graphics hardware not detected" : c.graphReason.c_str();
    }
    return "Graphics error";
}

// ---------------------------------------------------------------------------
// Dumps of the screen model

std::string ScreenRow(const ScreenCells& cells, int row) {
    std::string out;
    if (row < 1 || row > kScreenRows) return out;
    for (int col = 1; col <= kScreenCols; ++col) {
        AppendUtf8(out, Cp437ToUnicode(cells[(row - 1) * kScreenCols + col - 1].ch));
    }
    return out;
}

std::string ScreenText(const ScreenCells& cells) {
    std::string out;
    for (int row = 1; row <= kScreenRows; ++row) out += ScreenRow(cells, row) + "\n";
    return out;
}

std::string ScreenAttrs(const ScreenCells& cells) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (int row = 0; row < kScreenRows; ++row) {
        for (int col = 0; col < kScreenCols; ++col) {
            const uint8_t attr = cells[row * kScreenCols + col].attr;
            out += kHex[attr >> 4];
            out += kHex[attr & 0x0F];
        }
        out += '\n';
    }
    return out;
}

Cell CellAt(const ScreenCells& cells, int col, int row) {
    if (col < 1 || col > kScreenCols || row < 1 || row > kScreenRows) return Cell{};
    return cells[(row - 1) * kScreenCols + col - 1];
}

std::string DumpScreen(const ScreenCells& cells, int curx, int cury, int cursorShape) {
    std::string out = "screen\n";
    out += ScreenText(cells);
    out += "attributes\n";
    out += ScreenAttrs(cells);
    out += "cursor " + std::to_string(curx) + " " + std::to_string(cury) + " " +
           std::to_string(cursorShape) + "\n";
    out += "end of screen\n";
    return out;
}

}  // namespace conio
