// Screen updates for ANSI and xterm terminals.
#include "conio/render.h"

#include <algorithm>

#include "conio/cp437.h"

namespace conio {
namespace {

// DOS colour number (0..7) to the ANSI colour number.
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void MoveTo(std::string& out, int col, int row) {
    out += "\x1b[" + std::to_string(row) + ';' + std::to_string(col) + 'H';
}

// Glyphs that some terminals draw wider than a cell (the symbols and arrows of
// the control bytes): after one of them the cursor is placed again, so that a
// terminal that disagrees about its width cannot shift the rest of the row.
bool WidthUncertain(char32_t ch) { return ch >= 0x2190 && !(ch >= 0x2500 && ch <= 0x259F); }

const char* CursorShapeSequence(int shape) {
    switch (shape) {
        case kNoCursor:
            return "\x1b[?25l";
        case kSolidCursor:
            return "\x1b[?25h\x1b[1 q";  // blinking block
        default:
            return "\x1b[?25h\x1b[3 q";  // blinking underline, the PC's own
    }
}

}  // namespace

std::string AttributeSgr(uint8_t attr, bool monochrome) {
    const int fg = attr & 0x0F;
    const int bg = (attr >> 4) & 0x07;
    std::string out = "\x1b[0";
    if (monochrome) {
        if (bg != 0) out += ";7";
        if (fg >= 8) out += ";1";
    } else {
        out += ";" + std::to_string(fg >= 8 ? 90 + kAnsi[fg - 8] : 30 + kAnsi[fg]);
        out += ";" + std::to_string(40 + kAnsi[bg]);
    }
    if (attr & BLINK) out += ";5";
    return out + "m";
}

void Renderer::Invalidate() {
    valid_ = false;
    shownAttr_ = -1;
    shownShape_ = -1;
    shownX_ = shownY_ = 0;
}

void Renderer::SetTerminalSize(int cols, int rows) {
    cols_ = std::clamp(cols, 1, kScreenCols);
    rows_ = std::clamp(rows, 1, kScreenRows);
    Invalidate();
}

std::string Renderer::Update(const ScreenCells& cells, int curx, int cury, int cursorShape) {
    std::string out;
    bool inAcs = false;            // the terminal's line-drawing set is on
    int x = shownX_, y = shownY_;  // where the terminal's cursor is, 0 unknown
    // A cell beyond the terminal's edge is never sent: the terminal would put
    // it on its last column or row, over the cells that belong there.
    if (curx < 1 || curx > cols_ || cury < 1 || cury > rows_) cursorShape = kNoCursor;
    for (int row = 1; row <= rows_; ++row) {
        for (int col = 1; col <= cols_; ++col) {
            const int index = (row - 1) * kScreenCols + col - 1;
            const Cell& cell = cells[index];
            if (valid_ && shown_[index] == cell) continue;
            if (out.empty()) out += "\x1b[?25l";  // no cursor flying about while drawing
            if (x != col || y != row) MoveTo(out, col, row);
            if (cell.attr != shownAttr_) {
                out += AttributeSgr(cell.attr, monochrome_);
                shownAttr_ = cell.attr;
            }
            charset_.Append(out, cell.ch, inAcs);
            shown_[index] = cell;
            // With line wrap off the cursor stays in the terminal's last column.
            const bool uncertain = charset_.Utf8() && WidthUncertain(Cp437ToUnicode(cell.ch));
            x = (col == cols_ || uncertain) ? 0 : col + 1;
            y = row;
        }
    }
    charset_.LeaveAcs(out, inAcs);
    valid_ = true;
    const bool drew = !out.empty();
    if (cursorShape != kNoCursor && (drew || x != curx || y != cury)) {
        MoveTo(out, curx, cury);
        x = curx;
        y = cury;
    }
    if (drew || cursorShape != shownShape_) {
        out += CursorShapeSequence(cursorShape);
        shownShape_ = cursorShape;
    }
    shownX_ = x;
    shownY_ = y;
    return out;
}

}  // namespace conio
