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
        bool redrawn = false;
        switch (code) {
            case conio::kScanDown:
            case conio::kKeyTab:
                if (listIndex == ListMax) {
                    if (offset == 0) listIndex = 0;
                } else if (ListMax >= 0) {
                    ++listIndex;
                    if (listIndex > offset + view_ln_cnt - 1) {
                        ++offset;
                        redrawn = true;
                    }
                }
                break;
            case conio::kScanUp:
            case conio::kScanShiftTab:
                if (listIndex == 0) {
                    if (ListMax >= 0 && ListMax < view_ln_cnt) listIndex = ListMax;
                } else {
                    --listIndex;
                    if (listIndex < offset) {
                        --offset;
                        redrawn = true;
                    }
                }
                break;
            case conio::kScanHome:
                listIndex = offset;
                break;
            case conio::kScanEnd:
                if (ListMax >= 0) {
                    listIndex = offset + view_ln_cnt - 1;
                    if (listIndex > ListMax) listIndex = ListMax;
                }
                break;
            case conio::kScanPgUp:
                listIndex -= view_ln_cnt;
                if (listIndex < 0) listIndex = 0;
                if (offset > 0) {
                    offset -= view_ln_cnt;
                    if (offset < 0) offset = 0;
                    redrawn = true;
                }
                break;
            case conio::kScanPgDn:
                if (ListMax >= 0) {
                    listIndex += view_ln_cnt;
                    if (listIndex > ListMax) listIndex = ListMax;
                }
                if (offset + view_ln_cnt <= ListMax) {
                    offset += view_ln_cnt;
                    redrawn = true;
                }
                break;
            case conio::kKeyEsc:
                *keyhit = -99;
                break;
            default:
                if (code >= conio::kScanF1 && code <= conio::kScanF10) {
                    const int k = code - conio::kScanF1 + 1;
                    if (static_cast<std::size_t>(k) <= flags && fkeys[k - 1] == 'Y') *keyhit = -k;
                }
                break;
        }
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
