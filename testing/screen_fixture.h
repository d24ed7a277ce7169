// What the screen library's tests share: a scripted console, a known screen
// to draw on, and an opener that follows the box opening protocol.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conio/conio.h"
#include "screenlib/box.h"
#include "testing/scripted_backend.h"

namespace screenlib::test {

/// Keys for the scripted console: a plain code, or Ext(scan).
constexpr int Ext(int scan) { return conio::kExtended + scan; }

/// Place, size, colours and title of a box to open.
struct Spec {
    BoxLook look;
    const char* title;
};

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        conio::SetBackend(&term);
        box = BoxTable{};
        MenuLevel = 0;
        VMode = conio::VGA;
    }
    void TearDown() override {
        while (MenuLevel >= 0) close_box();
        conio::SetBackend(nullptr);
    }

    static conio::Cell At(int col, int row) { return conio::CellAt(conio::Screen(), col, row); }
    static std::string Row(int row) { return conio::ScreenRow(conio::Screen(), row); }
    /// Characters of screen row `row` from column `from` to column `to`.
    static std::string Cols(int row, int from, int to) {
        std::string text;
        for (int col = from; col <= to; ++col) text += static_cast<char>(At(col, row).ch);
        return text;
    }
    /// Fills the screen with `ch` in attribute `attr`, so untouched cells stand out.
    static void Fill(char ch, int attr = 0x07) {
        std::vector<unsigned char> cells;
        for (int i = 0; i < conio::kScreenCols * conio::kScreenRows; ++i) {
            cells.push_back(static_cast<unsigned char>(ch));
            cells.push_back(static_cast<unsigned char>(attr));
        }
        conio::puttext(1, 1, conio::kScreenCols, conio::kScreenRows, cells.data());
    }
    static conio::text_info Info() {
        conio::text_info info{};
        conio::gettextinfo(&info);
        return info;
    }
    void Queue(const std::vector<int>& keys) {
        for (int k : keys) {
            if (k >= conio::kExtended) {
                term.Ext(k - conio::kExtended);
            } else {
                term.Key(k);
            }
        }
    }

    /// Opens a box as the product's openers do: level 0 for the first box
    /// (`main`), one above the current level otherwise.
    void Open(const Spec& s, bool main = false) {
        MenuLevel = main ? 0 : MenuLevel + 1;
        OpenBox(MenuLevel, s.look, s.title, main ? 0 : 1);
    }

    conio::ScriptedBackend term;
};

/// The installer's main box and its usual inner box (yellow frame, white on blue).
inline constexpr Spec kMainBox{{2, 2, 78, 22, 15, 0, 7, 14, 1}, "Installation"};
inline constexpr Spec kBlueBox{{13, 8, 56, 8, 14, 15, 1, 5, 12}, "Installation Procedure"};

}  // namespace screenlib::test
