// Turns the screen model into the escape sequences that bring a terminal up
// to date, sending only the cells that changed since the last update.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "conio/charset.h"
#include "conio/conio.h"

namespace conio {

/// The SGR sequence for a cell attribute. Colour: DOS colours in the ANSI
/// order 0,4,2,6,1,5,3,7, bright foregrounds as 90-97, blink as 5.
/// Monochrome: reverse for a coloured background, bold for a bright
/// foreground, blink as 5.
std::string AttributeSgr(uint8_t attr, bool monochrome);

class Renderer {
public:
    /// Glyphs are sent in `charset` (UTF-8 unless told otherwise).
    explicit Renderer(bool monochrome, Charset charset = Charset())
        : monochrome_(monochrome), charset_(std::move(charset)) {}
    /// The output that makes the terminal show `cells` with the cursor at
    /// (curx, cury), screen coordinates, in the given shape. Empty when the
    /// terminal already shows exactly that.
    std::string Update(const ScreenCells& cells, int curx, int cury, int cursorShape);
    /// Forgets what the terminal shows: the next update sends every cell.
    void Invalidate();
    /// The terminal's size: only the part of the screen that fits is drawn
    /// (the screen stands at its top-left corner), and a cursor outside that
    /// part is hidden. Forgets what the terminal shows.
    void SetTerminalSize(int cols, int rows);

private:
    bool monochrome_;
    Charset charset_;
    bool valid_ = false;
    int cols_ = kScreenCols, rows_ = kScreenRows;  // the part of the screen that fits
    ScreenCells shown_{};
    int shownAttr_ = -1;           // attribute the terminal writes in, -1 unknown
    int shownShape_ = -1;          // cursor shape, -1 unknown
    int shownX_ = 0, shownY_ = 0;  // cursor place, 0 unknown
};

}  // namespace conio
