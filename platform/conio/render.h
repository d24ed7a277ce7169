// Turns the screen model into the escape sequences that bring a terminal up
// to date, sending only the cells that changed since the last update.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "conio/charset.h"
#include "conio/conio.h"

namespace conio {

/// How a terminal shows colours.
enum class Colours {
    kMonochrome,  // reverse, bold, underline
    kAnsi,        // the 8 ANSI colours and their bright forms
    k256,         // the 256-colour palette
    kDirect,      // red, green and blue values
};

/// The SGR sequence for a cell attribute. kAnsi: DOS colours in the ANSI
/// order 0,4,2,6,1,5,3,7, bright foregrounds as 90-97. k256 and kDirect: the
/// VGA palette's colours (the nearest of the 256, or exact), so that every
/// pair reads as on a VGA screen. kMonochrome: as a monochrome adapter shows
/// them, reverse for a coloured background, bold for a bright foreground,
/// underline for a blue one. Blink is 5 in all.
std::string AttributeSgr(uint8_t attr, Colours colours);

class Renderer {
public:
    /// Glyphs are sent in `charset` (UTF-8 unless told otherwise).
    explicit Renderer(Colours colours, Charset charset = Charset())
        : colours_(colours), charset_(std::move(charset)) {}
    /// The output that makes the terminal show `cells` with the cursor at
    /// (curx, cury), screen coordinates, in the given shape. Empty when the
    /// terminal already shows exactly that.
    std::string Update(const ScreenCells& cells, int curx, int cury, int cursorShape);
    /// Forgets what the terminal shows: the next update sends every cell (and
    /// makes the line-drawing set available again before it is used).
    void Invalidate();
    /// The terminal's size: only the part of the screen that fits is drawn
    /// (the screen stands at its top-left corner), and a cursor outside that
    /// part is hidden. Forgets what the terminal shows.
    void SetTerminalSize(int cols, int rows);
    /// The output that hides the cursor until the next update (for a pause);
    /// empty when it is hidden.
    std::string HideCursor();

private:
    Colours colours_;
    Charset charset_;
    bool valid_ = false;
    int cols_ = kScreenCols, rows_ = kScreenRows;  // the part of the screen that fits
    ScreenCells shown_{};
    int shownAttr_ = -1;           // attribute the terminal writes in, -1 unknown
    int shownShape_ = -1;          // cursor shape, -1 unknown
    int shownX_ = 0, shownY_ = 0;  // cursor place, 0 unknown
    bool acsEnabled_ = false;      // the terminal's enacs has been sent
};

}  // namespace conio
