// The scripted back end: keys from a queue, a virtual clock, screen dumps.
#include <cstdio>
#include <stdexcept>

#include "conio/conio.h"
#include "conio/cp437.h"

namespace conio {

// Keys queued in advance come back from ReadKey in the order they were added, pauses are recorded
// and advance a counter without sleeping, and the latest presented cells replace the previous
// ones. The row, text and attribute helpers work on whatever cells they are given, and DumpScreen
// joins their output with the cursor state into one report.
void ScriptedBackend::Type(const std::string& keys) {
    // The cast keeps bytes above 127 positive where char is signed: 0x82 is queued as 130, not
    // -126.
    for (char ch : keys) keys_.push_back(static_cast<uint8_t>(ch));
}

void ScriptedBackend::Key(int code) { keys_.push_back(code); }

void ScriptedBackend::Ext(int scan) { keys_.push_back(kExtended + scan); }

void ScriptedBackend::Present(const ScreenCells& cells, int, int, int) {
    shown_ = cells;
    ++presents_;
}

int ScriptedBackend::ReadKey() {
    // An empty queue throws instead of waiting, so a script that runs short fails at once.
    if (keys_.empty()) throw std::runtime_error("scripted console: no key left to read");
    const int key = keys_.front();
    keys_.pop_front();
    return key;
}

void ScriptedBackend::Pause(unsigned milliseconds) {
    pauses_.push_back(milliseconds);
    clock_ += milliseconds;
}

void ScriptedBackend::SetAdapter(int driver, const std::string& reason) {
    adapter_ = driver;
    adapterError_ = reason;
}

int ScriptedBackend::Adapter(std::string& reason) {
    reason = adapterError_;
    return adapter_;
}

std::string ScriptedBackend::Row(const ScreenCells& cells, int row) {
    std::string out;
    if (row < 1 || row > kScreenRows) return out;
    for (int col = 1; col <= kScreenCols; ++col) {
        // Rows and columns count from 1, so row 2, column 1 reads index kScreenCols.
        AppendUtf8(out, Cp437ToUnicode(cells[(row - 1) * kScreenCols + col - 1].ch));
    }
    return out;
}

std::string ScriptedBackend::DumpText(const ScreenCells& cells) {
    std::string out;
    for (int row = 1; row <= kScreenRows; ++row) out += Row(cells, row) + "\n";
    return out;
}

std::string ScriptedBackend::DumpAttrs(const ScreenCells& cells) {
    std::string out;
    // Two hex digits and the terminating null: attribute 7 gives "07".
    char hex[3];
    for (int row = 0; row < kScreenRows; ++row) {
        for (int col = 0; col < kScreenCols; ++col) {
            std::snprintf(hex, sizeof hex, "%02X", cells[row * kScreenCols + col].attr);
            out += hex;
        }
        out += '\n';
    }
    return out;
}

Cell ScriptedBackend::At(const ScreenCells& cells, int col, int row) {
    // Positions off the screen yield a default cell, never an out-of-bounds read.
    if (col < 1 || col > kScreenCols || row < 1 || row > kScreenRows) return Cell{};
    return cells[(row - 1) * kScreenCols + col - 1];
}

std::string DumpScreen(const ScreenCells& cells, int curx, int cury, int cursorShape) {
    std::string out = "screen\n";
    out += ScriptedBackend::DumpText(cells);
    out += "attributes\n";
    out += ScriptedBackend::DumpAttrs(cells);
    out += "cursor " + std::to_string(curx) + " " + std::to_string(cury) + " " +
           std::to_string(cursorShape) + "\n";
    out += "end of screen\n";
    return out;
}

}  // namespace conio
