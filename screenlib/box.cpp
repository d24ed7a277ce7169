#include "screenlib/box.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "conio/conio.h"

namespace screenlib {

BoxTable box;
int MenuLevel = 0;
SaveAreas SaveBuffers = {};
int VMode = 8;

const char* const dname[11] = {
    "requests detection",
    "a CGA",
    "an MCGA",
    "an EGA",
    "a 64K EGA",
    "a monochrome EGA",
    "an IBM 8514",
    "a Hercules monochrome",
    "an AT&T 6300 PC",
    "a VGA",
    "an IBM 3270 PC",
};

namespace {

constexpr unsigned char kTopLeft = 201, kTopRight = 187, kBottomLeft = 200, kBottomRight = 188;
constexpr unsigned char kHorizontal = 205, kVertical = 186, kShade = 177;

// Which levels Box really drew. A refused box is popped by close_box without
// restoring anything, because nothing was saved for it.
bool g_drawn[kBoxLevels] = {};

// A box descriptor's sizes are 16-bit values: one outside that range cannot
// describe a box on an 80 x 25 screen.
bool InShortRange(int v) { return v >= -32768 && v <= 32767; }

// The save rectangle of a drawn descriptor: the interior, the frame, and one
// more column and row for the shadow.
struct Rect {
    int left, top, right, bottom;
    bool OnScreen() const {
        return left >= 1 && top >= 1 && right <= conio::kScreenCols &&
               bottom <= conio::kScreenRows && left <= right && top <= bottom;
    }
    long Cells() const { return long(right - left + 1) * long(bottom - top + 1); }
};

Rect SaveRect(const box_type& b) { return {b.x - 1, b.y - 1, b.maxx + 2, b.maxy + 2}; }

// The box seems to grow out of its middle: each step clears a larger rectangle
// round the centre, 15 ms apart.
void Animate(const box_type& b) {
    const int midx = b.x + b.width / 2;
    const int midy = b.y + b.height / 2;
    int ex = 1;
    int ey = 1;
    if (b.width > b.height) {
        const int factor = b.width / b.height;
        for (ey = 1; ey <= b.height / 2; ++ey) {
            if (ex + factor < b.width / 2) ex += factor;
            conio::window(midx - ex - 2, midy - ey + 1, midx + ex + 2, midy + ey);
            conio::clrscr();
            conio::delay(15);
        }
    } else {
        const int factor = b.height / b.width;
        for (ex = 1; ex <= b.width / 2; ++ex) {
            if (ey + factor < b.height / 2) ey += factor;
            conio::window(midx - ex, midy - ey, midx + ex, midy + ey + 1);
            conio::clrscr();
            conio::delay(15);
        }
    }
}

}  // namespace

// One cell of a frame, a shadow, a title or a field, written as a glyph in the current
// colours. The DOS console writes such a character at the cursor when the
// position is off the screen, and scrolls the screen after a character in its
// bottom-right cell; here an off-screen cell is not drawn and nothing scrolls.
void PutChar(int col, int row, unsigned char ch) {
    if (col < 1 || col > conio::kScreenCols || row < 1 || row > conio::kScreenRows) return;
    conio::text_info info{};
    conio::gettextinfo(&info);
    const unsigned char cell[2] = {ch, static_cast<unsigned char>(info.attribute)};
    conio::puttext(col, row, col, row, cell);
}

void SetBoxTitle(box_type& b, std::string_view title) {
    const std::size_t n = title.size() < kTitleSize - 1 ? title.size() : kTitleSize - 1;
    std::memcpy(b.Title, title.data(), n);
    b.Title[n] = '\0';
}

void Box(BoxTable& boxes, int level, SaveAreas& saves, int shadow, int vmode) {
    if (level < 0 || level >= kBoxLevels) return;
    box_type& b = boxes[level];
    if (!InShortRange(b.x) || !InShortRange(b.y) || b.width < 1 || b.height < 1 ||
        b.width > 32767 || b.height > 32767) {
        g_drawn[level] = false;
        return;
    }
    const Rect save{b.x - 1, b.y - 1, b.x + b.width + 1, b.y + b.height + 1};
    if (save.OnScreen() && save.Cells() > kSaveCells) {
        g_drawn[level] = false;
        return;
    }
    g_drawn[level] = true;

    b.maxx = b.x + b.width - 1;
    b.maxy = b.y + b.height - 1;
    conio::window(1, 1, conio::kScreenCols, conio::kScreenRows);
    // A rectangle off the screen (the main box reaches column 81) saves nothing.
    conio::gettext(save.left, save.top, save.right, save.bottom, saves[level]);

    conio::textcolor(b.bordercolor);
    conio::textbackground(b.bkcolor);
    Animate(b);

    conio::window(b.x, b.y, b.maxx, b.maxy);
    conio::clrscr();
    conio::window(1, 1, conio::kScreenCols, conio::kScreenRows);
    conio::textcolor(b.bordercolor);

    PutChar(b.x - 1, b.y - 1, kTopLeft);
    PutChar(b.maxx + 1, b.y - 1, kTopRight);
    PutChar(b.x - 1, b.maxy + 1, kBottomLeft);
    PutChar(b.maxx + 1, b.maxy + 1, kBottomRight);
    for (int col = b.x; col <= b.maxx; ++col) {
        PutChar(col, b.y - 1, kHorizontal);
        PutChar(col, b.maxy + 1, kHorizontal);
    }
    for (int row = b.y; row <= b.maxy; ++row) {
        PutChar(b.x - 1, row, kVertical);
        PutChar(b.maxx + 1, row, kVertical);
    }

    if (shadow != 0) {
        conio::textcolor(vmode == conio::HERCMONO ? conio::LIGHTGRAY : conio::DARKGRAY);
        conio::textbackground(conio::BLACK);
        for (int col = b.x; col <= b.maxx + 2; ++col) PutChar(col, b.maxy + 2, kShade);
        for (int row = b.y; row <= b.maxy + 2; ++row) PutChar(b.maxx + 2, row, kShade);
    }
    conio::textbackground(b.bkcolor);

    const int n = static_cast<int>(strnlen(b.Title, kTitleSize - 1));
    if (n > 0) {
        conio::textcolor(b.titlecolor);
        // " %s ": the title with one blank before and after it.
        const int start = b.x + (b.width - (n + 2)) / 2;
        PutChar(start, b.y - 1, ' ');
        for (int i = 0; i < n; ++i) PutChar(start + 1 + i, b.y - 1, b.Title[i]);
        PutChar(start + n + 1, b.y - 1, ' ');
    }

    conio::textcolor(b.textcolor);
    conio::window(b.x, b.y, b.maxx, b.maxy);
    conio::clrscr();
}

void OpenBox(int level, const BoxLook& look, std::string_view title, int shadow) {
    box_type& b = box[level];
    b.x = look.x;
    b.y = look.y;
    b.width = look.width;
    b.height = look.height;
    b.bordercolor = look.bordercolor;
    b.textcolor = look.textcolor;
    b.bkcolor = look.bkcolor;
    b.highlightcolor = look.highlightcolor;
    b.titlecolor = look.titlecolor;
    SetBoxTitle(b, title);
    if (VMode == conio::HERCMONO) b.highlightcolor = conio::DARKGRAY;
    Box(box, level, SaveBuffers, shadow, VMode);
}

void close_box() {
    if (MenuLevel < 0) return;
    if (MenuLevel >= kBoxLevels || !g_drawn[MenuLevel]) {
        // Nothing was drawn for this level: pop it and leave the screen alone.
        --MenuLevel;
        return;
    }
    g_drawn[MenuLevel] = false;
    conio::window(1, 1, conio::kScreenCols, conio::kScreenRows);
    // The descriptor may have been changed since the box was drawn: never put
    // back more cells than a save area holds.
    const Rect save = SaveRect(box[MenuLevel]);
    if (save.OnScreen() && save.Cells() <= kSaveCells) {
        conio::puttext(save.left, save.top, save.right, save.bottom, SaveBuffers[MenuLevel]);
    }
    --MenuLevel;
    if (MenuLevel >= 0) {
        const box_type& under = box[MenuLevel];
        conio::window(under.x, under.y, under.maxx, under.maxy);
        conio::textbackground(under.bkcolor);
        conio::textcolor(under.textcolor);
    }
}

int VideoMode() {
    int gdriver = conio::DETECT;
    int gmode = 0;
    conio::detectgraph(&gdriver, &gmode);
    const int errorcode = conio::graphresult();
    if (errorcode != 0) {
        // Standard output is the only place left to report to: when it cannot
        // be written, the program halts all the same.
        std::printf("Graphics error: %s\n", conio::grapherrormsg(errorcode));
        std::printf("Press any key to halt: ");
        std::fflush(stdout);
        try {
            conio::getch();
        } catch (...) {
            // No key can be read: halt all the same.
        }
        // The key is not echoed: the line ends here, so that the shell's
        // prompt starts on a line of its own.
        std::printf("\n");
        std::exit(1);
    }
    return gdriver;
}

void HideCursor() { conio::_setcursortype(conio::kNoCursor); }
void ShowCursor() { conio::_setcursortype(conio::kNormalCursor); }
void BlockCursor() { conio::_setcursortype(conio::kSolidCursor); }

}  // namespace screenlib
