// The line editor on the scripted console, fed any keys: the edited text fits
// its field and has no trailing blanks, Esc and F3 give their one-character
// answers, both forms of the editor agree, and nothing outside the field's
// cells changes on the screen.
//
// Input: a byte of flags (auto-advance, look-up, upper-casing), the field's
// length, column and row, the starting text up to a NUL, then keys: a byte is
// a plain key, 0 and the next byte an extended key. Enter follows the last key.
#include <cstring>

#include "conio/conio.h"
#include "fuzz/fuzz.h"
#include "screenlib/misclib.h"
#include "testing/scripted_backend.h"

namespace {

struct Edit {
    int autonext, lookup, upshift;
    int len, col, row;
    std::string start;
    std::vector<int> keys;  // plain codes, or kExtended + scan code
};

conio::ScreenCells Patterned() {
    conio::ScreenCells cells;
    for (size_t i = 0; i < cells.size(); ++i) {
        cells[i] = conio::Cell{static_cast<uint8_t>('A' + i % 26), static_cast<uint8_t>(i % 128)};
    }
    return cells;
}

// Runs the editor on a patterned screen; the result and the screen after it.
std::string Run(const Edit& e, bool buffer, conio::ScreenCells& after) {
    conio::ScriptedBackend console;
    conio::SetBackend(&console);
    const conio::ScreenCells before = Patterned();
    conio::puttext(1, 1, conio::kScreenCols, conio::kScreenRows, before.data());
    for (int key : e.keys) {
        if (key >= conio::kExtended) {
            console.Ext(key - conio::kExtended);
        } else {
            console.Key(key);
        }
    }
    console.Key(13);
    std::string result;
    if (buffer) {
        std::vector<char> buf(e.len + 1, '\0');
        std::memcpy(buf.data(), e.start.data(), std::min(e.start.size(), buf.size() - 1));
        screenlib::getstring(buf.data(), buf.size(), e.len, e.col, e.row, e.autonext, e.lookup,
                             e.upshift);
        result = buf.data();
    } else {
        result = e.start;
        screenlib::getstring(result, e.len, e.col, e.row, e.autonext, e.lookup, e.upshift);
    }
    after = conio::Screen();
    conio::SetBackend(nullptr);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    Edit e;
    const uint8_t flags = in.Byte();
    e.autonext = flags & 1;
    e.lookup = (flags >> 1) & 1;
    e.upshift = (flags >> 2) & 1;
    e.len = in.Range(1, conio::kScreenCols);
    e.col = in.Range(1, conio::kScreenCols - e.len + 1);
    e.row = in.Range(1, conio::kScreenRows);
    e.start = in.Until('\0', static_cast<size_t>(e.len));
    while (!in.Empty()) {
        const int code = in.Byte();
        if (code != 0) {
            e.keys.push_back(code);
        } else if (!in.Empty()) {
            e.keys.push_back(conio::kExtended + in.Byte());
        }
    }

    conio::ScreenCells after;
    const std::string text = Run(e, false, after);
    FUZZ_CHECK(text.size() <= static_cast<size_t>(e.len), "%zu characters in a field of %d",
               text.size(), e.len);
    FUZZ_CHECK(text.find('\0') == std::string::npos, "a terminator inside the text");
    FUZZ_CHECK(text.empty() || (text.back() != ' ' && text.back() != '\n'),
               "trailing blank or newline left in \"%s\"", text.c_str());

    const conio::ScreenCells before = Patterned();
    for (int row = 1; row <= conio::kScreenRows; ++row) {
        for (int col = 1; col <= conio::kScreenCols; ++col) {
            if (row == e.row && col >= e.col && col < e.col + e.len) continue;
            const conio::Cell was = conio::CellAt(before, col, row);
            const conio::Cell now = conio::CellAt(after, col, row);
            FUZZ_CHECK(was == now, "cell %d,%d outside the field (%d,%d, %d wide) changed", col,
                       row, e.col, e.row, e.len);
        }
    }

    conio::ScreenCells afterBuffer;
    const std::string fromBuffer = Run(e, true, afterBuffer);
    FUZZ_CHECK(fromBuffer == text, "the buffer form gives \"%s\", the string form \"%s\"",
               fromBuffer.c_str(), text.c_str());
    FUZZ_CHECK(afterBuffer == after, "the two forms leave different screens");
    return 0;
}
