// BOX: framed, shadowed boxes on the 80 x 25 text screen, the stack of open
// boxes, display adapter detection, cursor shapes and the scrolling menu list.
//
// A client opens a box through an opener of its own:
//   1. MenuLevel = 0 for the main box, else ++MenuLevel;
//   2. fill box[MenuLevel] (x, y, width, height, the five colours, SetBoxTitle);
//   3. if VMode == 7, box[MenuLevel].highlightcolor = 8;
//   4. Box(box, MenuLevel, SaveBuffers, shadow, VMode) (shadow 0 for the main box).
// OpenBox does steps 2 to 4 from a BoxLook and a title.
// The box's interior is then the active window. close_box() removes the
// innermost box again, restoring the screen beneath.
#pragma once

#include <array>
#include <string_view>

namespace screenlib {

/// Levels of the box stack (0 to 4).
constexpr int kBoxLevels = 5;
/// One save area: 1875 cells of two bytes (character, attribute).
constexpr int kSaveCells = 1875;
constexpr int kSaveBytes = kSaveCells * 2;
/// Title capacity: at most 34 characters and the terminator.
constexpr int kTitleSize = 35;

/// One box descriptor. Positions are screen coordinates of the interior.
struct box_type {
    int x = 0;               // first interior column; the left frame edge is at x - 1
    int y = 0;               // first interior row; the top frame edge is at y - 1
    int maxx = 0;            // last interior column, written by Box
    int maxy = 0;            // last interior row, written by Box
    int width = 0;           // interior width in columns (at least 1)
    int height = 0;          // interior height in rows (at least 1)
    int bordercolor = 0;     // frame foreground
    int textcolor = 0;       // text foreground inside the box
    int bkcolor = 0;         // background of interior, frame and title
    int highlightcolor = 0;  // selected menu entry (and monochrome scroll column)
    int titlecolor = 0;      // title foreground
    char Title[kTitleSize] = {};
};

/// Copies `title` into the descriptor, cut at 34 characters.
void SetBoxTitle(box_type& b, std::string_view title);

/// The five descriptors. Indexing outside 0..4 (a sixth box, or the level -1
/// after the main box is closed) yields a spare descriptor that no routine
/// draws, so an opener that goes one level too far writes nowhere it should not.
struct BoxTable {
    std::array<box_type, kBoxLevels> level{};
    box_type spare{};

    box_type& operator[](int i) { return i >= 0 && i < kBoxLevels ? level[i] : spare; }
    const box_type& operator[](int i) const { return i >= 0 && i < kBoxLevels ? level[i] : spare; }
};

/// Screen saved under the box of each level, in the layout gettext uses.
using SaveAreas = unsigned char[kBoxLevels][kSaveBytes];

extern BoxTable box;                 // descriptors of levels 0 to 4
extern int MenuLevel;                // innermost open level; -1 after the main box is closed
extern SaveAreas SaveBuffers;        // save area of each level
extern int VMode;                    // adapter number, 8 until the client stores VideoMode()
extern const char* const dname[11];  // adapter descriptions by adapter number

/// Draws the box of `level`: saves the screen under it, plays the opening
/// animation (delay(15) per step), draws frame, shadow (when `shadow` is
/// non-zero) and title, and leaves the interior as the active window, cleared,
/// in the box's text and background colours.
/// Refused, touching neither the screen nor the save areas, for a level outside
/// 0..4, a width or height below 1, or a save rectangle wholly on the screen
/// with more than 1875 cells; close_box then pops that level without restoring.
void Box(BoxTable& boxes, int level, SaveAreas& saves, int shadow, int vmode);

/// Place, size and colours of a box, as an opener gives them.
struct BoxLook {
    int x, y, width, height;
    int bordercolor, textcolor, bkcolor, highlightcolor, titlecolor;
};

/// Fills box[level] from `look` and `title`, gives it the monochrome highlight
/// (8) when VMode is 7, and draws it with Box into SaveBuffers. The caller sets
/// MenuLevel first.
void OpenBox(int level, const BoxLook& look, std::string_view title, int shadow);

/// Restores the screen under the innermost box and pops one level; then the
/// interior of the box beneath is the active window in its colours. With no
/// box open (MenuLevel below 0) it does nothing.
void close_box();

/// Detects the display adapter and returns its number (7 monochrome, 9 colour).
/// When no usable display is found it writes the reason to standard output,
/// waits for a key and ends the program with exit status 1.
int VideoMode();

/// Writes the character `ch` in one cell at screen column `col`, row `row`, in
/// the current colours, as a glyph (a control byte moves nothing); the cursor
/// stays where it is. A cell off the screen is not drawn, and nothing scrolls.
void PutChar(int col, int row, unsigned char ch);

/// Cursor shapes: none, the normal underline, a full block.
void HideCursor();
void ShowCursor();
void BlockCursor();

// ---------------------------------------------------------------------------
// Scrolling menu list

/// One menu entry: at most 70 characters and the terminator.
struct Lists {
    char Strs[71] = {};
};

/// A menu for a client's own use; no routine here reads them.
extern Lists dbList[25];
extern int dbListMax;    // 1
extern int dbIndex;      // 0
extern int ErrorStatus;  // 0

/// Draws the page of `List` (entries 0..ListMax) that starts at `start_idx`
/// into `view_ln_cnt` rows from window row `ypos`, with the scroll column at
/// `xpos` and the entries from column xpos + 3, unselected.
void display_menu_list(BoxTable& boxes, int level, int xpos, int ypos, int view_ln_cnt,
                       int start_idx, const Lists* List, int ListMax, int vmode);

/// Runs the selection, starting on `start_index`. `fkeys` holds ten flags:
/// F(k) ends the menu when character k - 1 is 'Y'. `*keyhit` receives 0 for
/// Enter, -99 for Esc, -k for an enabled Fk. Returns the selected index.
int MoveMenuPtr(BoxTable& boxes, int level, int xpos, int ypos, int view_ln_cnt, int start_index,
                const char* fkeys, int* keyhit, Lists* List, int ListMax, int vmode);

}  // namespace screenlib
