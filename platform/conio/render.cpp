// Screen updates for ANSI and xterm terminals.
#include "conio/render.h"

#include <algorithm>
#include <array>

#include "conio/cp437.h"

namespace conio {
namespace {

// DOS colour number (0..7) to the ANSI colour number.
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Rgb {
    int r, g, b;
};

// The VGA text palette: brown is the dark yellow with half its green.
constexpr Rgb kVga[16] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};

// The colour of entry `n` (16..255) of the 256-colour palette: a 6 x 6 x 6
// cube, then 24 greys. Entries 0..15 are left out: terminals change them.
Rgb Palette256(int n) {
    if (n >= 232) {
        const int grey = 8 + 10 * (n - 232);
        return {grey, grey, grey};
    }
    static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
    const int i = n - 16;
    return {kLevels[i / 36], kLevels[(i / 6) % 6], kLevels[i % 6]};
}

// The 256-colour entry nearest to each VGA colour.
int Nearest256(int vga) {
    static const auto table = [] {
        std::array<int, 16> nearest{};
        for (int c = 0; c < 16; ++c) {
            long best = -1;
            for (int n = 16; n < 256; ++n) {
                const Rgb p = Palette256(n);
                const long dr = p.r - kVga[c].r, dg = p.g - kVga[c].g, db = p.b - kVga[c].b;
                const long d = dr * dr + dg * dg + db * db;
                if (best < 0 || d < best) {
                    best = d;
                    nearest[static_cast<size_t>(c)] = n;
                }
            }
        }
        return nearest;
    }();
    return table[static_cast<size_t>(vga)];
}

void AppendColour(std::string& out, int base, int vga, Colours colours) {
    out += ";" + std::to_string(base);
    if (colours == Colours::kDirect) {
        const Rgb& c = kVga[vga];
        out += ";2;" + std::to_string(c.r) + ";" + std::to_string(c.g) + ";" + std::to_string(c.b);
    } else {
        out += ";5;" + std::to_string(Nearest256(vga));
    }
}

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

std::string AttributeSgr(uint8_t attr, Colours colours) {
    const int fg = attr & 0x0F;
    const int bg = (attr >> 4) & 0x07;
    std::string out = "\x1b[0";
    if (colours == Colours::kMonochrome) {
        if (bg != 0) out += ";7";
        if (fg >= 8) out += ";1";
        // A blue foreground is underlined, as on the monochrome adapter: the
        // field being edited stands out from its box.
        if ((fg & 7) == BLUE) out += ";4";
    } else if (colours != Colours::kAnsi) {
        AppendColour(out, 38, fg, colours);
        AppendColour(out, 48, bg, colours);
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
    acsEnabled_ = false;
}

std::string Renderer::HideCursor() {
    if (shownShape_ == kNoCursor) return std::string();
    shownShape_ = kNoCursor;
    return CursorShapeSequence(kNoCursor);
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
                out += AttributeSgr(cell.attr, colours_);
                shownAttr_ = cell.attr;
            }
            if (!acsEnabled_ && charset_.InAcs(cell.ch)) {
                // Terminals that switch to line drawing with SO (screen,
                // linux, vt100) show it only once it is designated as G1.
                out += charset_.EnableAcs();
                acsEnabled_ = true;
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
