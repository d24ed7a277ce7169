// The scrolling menu list of the BOX module.
#include <cstring>

#include "conio/conio.h"
#include "screenlib/box.h"

namespace screenlib {

Lists dbList[25];
int dbListMax = 1;
int dbIndex = 0;
int ErrorStatus = 0;

namespace {

constexpr unsigned char kMarker = 16, kUpMark = 30, kDownMark = 31, kTrack = 177;
constexpr int kEntryMax = static_cast<int>(sizeof(Lists::Strs)) - 1;

// An entry is shown at most to its 70th character, terminated or not.
void ShowEntry(const Lists* list, int index, int xpos, int row, bool selected) {
    conio::gotoxy(xpos + 3, row);
    if (selected) {
        conio::cprintf("%c %.*s", kMarker, kEntryMax, list[index].Strs);
    } else {
        conio::cprintf("  %.*s", kEntryMax, list[index].Strs);
    }
}

// Where the menu stands: the selected entry and the first entry shown.
struct MenuPlace {
    int index;
    int offset;
};

// Moves the selection for one key of the menu (Down/Tab, Up/Shift+Tab, Home,
// End, PgUp, PgDn; other keys change nothing). True when the entries shown
// changed, so the whole list is drawn again.
bool MoveByKey(MenuPlace& at, int code, int view_ln_cnt, int ListMax) {
    switch (code) {
        case conio::kScanDown:
        case conio::kKeyTab:
            if (at.index == ListMax) {
                // From the last entry back to the first, when the list starts
                // on screen.
                if (at.offset == 0) at.index = 0;
            } else if (ListMax >= 0) {
                ++at.index;
                if (at.index > at.offset + view_ln_cnt - 1) {
                    ++at.offset;
                    return true;
                }
            }
            return false;
        case conio::kScanUp:
        case conio::kScanShiftTab:
            if (at.index == 0) {
                // From the first entry to the last, when the whole list fits.
                if (ListMax >= 0 && ListMax < view_ln_cnt) at.index = ListMax;
            } else {
                --at.index;
                if (at.index < at.offset) {
                    --at.offset;
                    return true;
                }
            }
            return false;
        case conio::kScanHome:
            at.index = at.offset;
            return false;
        case conio::kScanEnd:
            if (ListMax >= 0) {
                at.index = at.offset + view_ln_cnt - 1;
                if (at.index > ListMax) at.index = ListMax;
            }
            return false;
        case conio::kScanPgUp:
            at.index -= view_ln_cnt;
            if (at.index < 0) at.index = 0;
            if (at.offset > 0) {
                at.offset -= view_ln_cnt;
                if (at.offset < 0) at.offset = 0;
                return true;
            }
            return false;
        case conio::kScanPgDn:
            if (ListMax >= 0) {
                at.index += view_ln_cnt;
                if (at.index > ListMax) at.index = ListMax;
            }
            if (at.offset + view_ln_cnt <= ListMax) {
                at.offset += view_ln_cnt;
                return true;
            }
            return false;
        default:
            return false;
    }
}

}  // namespace

void display_menu_list(BoxTable& boxes, int level, int xpos, int ypos, int view_ln_cnt,
                       int start_idx, const Lists* List, int ListMax, int vmode) {
    const box_type& b = boxes[level];
    conio::textbackground(b.bkcolor);
    conio::textcolor(b.textcolor);
    for (int i = start_idx; i < start_idx + view_ln_cnt; ++i) {
        const int row = ypos + i - start_idx;
        conio::gotoxy(xpos, row);
        conio::clreol();
        if (i > ListMax || i < 0) continue;
        if (view_ln_cnt <= ListMax) {
            if (vmode == conio::HERCMONO) conio::textcolor(b.highlightcolor);
            unsigned char mark = kTrack;
            if (i == start_idx && start_idx > 0) {
                mark = kUpMark;
            } else if (i == start_idx + view_ln_cnt - 1 && i < ListMax) {
                mark = kDownMark;
            }
            conio::gotoxy(xpos, row);
            conio::cprintf("%c", mark);
        }
        conio::textcolor(b.textcolor);
        ShowEntry(List, i, xpos, row, false);
    }
}

int MoveMenuPtr(BoxTable& boxes, int level, int xpos, int ypos, int view_ln_cnt, int start_index,
                const char* fkeys, int* keyhit, Lists* List, int ListMax, int vmode) {
    int listIndex = start_index;
    int oldIndex = listIndex;
    int offset = 0;
    int ignored = 0;
    if (keyhit == nullptr) keyhit = &ignored;
    HideCursor();
    *keyhit = 0;

    if (start_index >= view_ln_cnt) offset = start_index - view_ln_cnt + view_ln_cnt / 2;
    if (ListMax < 0) List[0].Strs[0] = '\0';
    box_type& b = boxes[level];
    if (vmode == conio::HERCMONO) {
        b.highlightcolor = conio::LIGHTBLUE;
        b.textcolor = conio::BLUE;
    }
    // Only entries that exist are drawn; the selection of an empty list is
    // entry 0, made empty above.
    auto drawSelected = [&] {
        if (listIndex < 0 || (listIndex > ListMax && listIndex != 0)) return;
        conio::textbackground(b.bkcolor);
        conio::textcolor(b.highlightcolor);
        ShowEntry(List, listIndex, xpos, ypos + listIndex - offset, true);
    };

    display_menu_list(boxes, level, xpos, ypos, view_ln_cnt, offset, List, ListMax, vmode);
    drawSelected();

    const std::size_t flags = fkeys == nullptr ? 0 : strnlen(fkeys, 10);
    for (;;) {
        int code = conio::getch();
        // No key can be read any more (no terminal): the menu ends as with Esc.
        if (code < 0) code = conio::kKeyEsc;
        if (code == conio::kKeyEnter) break;
        if (code == conio::kKeyEsc) {
            *keyhit = -99;
            break;
        }
        if (code >= conio::kScanF1 && code <= conio::kScanF10) {
            const int k = code - conio::kScanF1 + 1;
            if (static_cast<std::size_t>(k) <= flags && fkeys[k - 1] == 'Y') *keyhit = -k;
        }
        MenuPlace place{listIndex, offset};
        const bool redrawn = MoveByKey(place, code, view_ln_cnt, ListMax);
        listIndex = place.index;
        offset = place.offset;
        if (*keyhit < 0) break;
        if (redrawn) {
            display_menu_list(boxes, level, xpos, ypos, view_ln_cnt, offset, List, ListMax, vmode);
        } else if (oldIndex >= 0 && oldIndex <= ListMax) {
            conio::textbackground(b.bkcolor);
            conio::textcolor(b.textcolor);
            ShowEntry(List, oldIndex, xpos, ypos + oldIndex - offset, false);
        }
        oldIndex = listIndex;
        drawSelected();
    }
    ShowCursor();
    return listIndex;
}

}  // namespace screenlib
