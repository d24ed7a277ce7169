// conio_demo: a framed, shadowed box on the terminal that shows the code of
// each key pressed. Esc ends it; "x" throws an exception nobody catches; "w"
// works for three seconds without looking at the keys, as a long copy does.
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "conio/conio.h"
#include "conio/terminal.h"

using namespace conio;

namespace {

void Frame(int left, int top, int right, int bottom, const char* title) {
    window(1, 1, 80, 25);
    textcolor(YELLOW);
    textbackground(CYAN);
    for (int row = top; row <= bottom; ++row) {
        gotoxy(left, row);
        std::string line(static_cast<size_t>(right - left + 1), ' ');
        line.front() = line.back() = '\xBA';
        if (row == top || row == bottom) {
            line.assign(line.size(), '\xCD');
            line.front() = row == top ? '\xC9' : '\xC8';
            line.back() = row == top ? '\xBB' : '\xBC';
        }
        cputs(line);
    }
    // Shadow one column right and one row down.
    textcolor(DARKGRAY);
    textbackground(BLACK);
    for (int row = top + 1; row <= bottom + 1; ++row) {
        gotoxy(right + 1, row);
        cputs("\xB1");
    }
    gotoxy(left + 1, bottom + 1);
    cputs(std::string(static_cast<size_t>(right - left + 1), '\xB1'));
    textcolor(WHITE);
    textbackground(CYAN);
    gotoxy(left + (right - left + 1 - static_cast<int>(std::string(title).size()) - 2) / 2, top);
    cprintf(" %s ", title);
}

}  // namespace

int main() {
    std::string error;
    if (!StartTerminal(error)) {
        std::printf("Graphics error: %s\n", error.c_str());
        std::printf("Press any key to halt: ");
        getch();
        std::printf("\n");
        return 1;
    }
    textbackground(BLUE);
    textcolor(LIGHTGRAY);
    clrscr();
    Frame(20, 8, 59, 16, "Console demo");
    // Every control byte as a cell: the terminal must show glyphs, not obey them.
    std::vector<uint8_t> cells;
    for (int ch : {1, 7, 8, 10, 13, 27, 127, 155}) {
        cells.push_back(static_cast<uint8_t>(ch));
        cells.push_back(BLUE * 16 + WHITE);
    }
    puttext(2, 24, 9, 24, cells.data());
    window(21, 9, 58, 15);
    textcolor(BLACK);
    textbackground(CYAN);
    clrscr();
    cputs("Press keys; Esc ends.");
    for (;;) {
        const int key = getch();
        gotoxy(1, 3);
        clreol();
        if (key == 0) {
            cprintf("key 0 %d", getch());
        } else {
            cprintf("key %d", key);
        }
        if (key == 27) break;
        if (key == 'x') throw std::runtime_error("demo exception");
        if (key == 'w') {
            gotoxy(1, 4);
            cputs("working");
            delay(0);  // shown, as the installer shows its progress
            std::this_thread::sleep_for(std::chrono::seconds(3));
            gotoxy(1, 4);
            clreol();
        }
    }
    StopTerminal();
    std::printf("demo ended\n");
    return 0;
}
