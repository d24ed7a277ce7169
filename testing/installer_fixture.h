// What the installer's tests share: a temporary disk and drive map, the
// scripted console with a record of every screen shown while waiting for a
// key, and a fresh state of the installer's globals.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "conio/conio.h"
#include "dos/dos.h"
#include "install/install.h"
#include "install/instmisc.h"
#include "screenlib/box.h"
#include "testing/scripted_backend.h"
#include "testing/temp_tree.h"

namespace install::test {

namespace fs = std::filesystem;

/// The scripted console that also keeps the screen as it was at each key read.
class RecordingBackend : public conio::ScriptedBackend {
public:
    void Present(const conio::ScreenCells& cells, int curx, int cury, int shape) override {
        conio::ScriptedBackend::Present(cells, curx, cury, shape);
        last_ = cells;
    }
    int ReadKey() override {
        shown_.push_back(last_);
        return conio::ScriptedBackend::ReadKey();
    }
    /// The screens shown at the key reads so far.
    const std::vector<conio::ScreenCells>& Screens() const { return shown_; }
    /// True when some screen shown at a key read contained `text` (UTF-8).
    bool EverShown(const std::string& text) const {
        for (const conio::ScreenCells& s : shown_)
            if (conio::ScreenText(s).find(text) != std::string::npos) return true;
        return false;
    }
    /// The pauses of whole seconds (the box animation's short delays left out).
    std::vector<unsigned> Sleeps() const {
        std::vector<unsigned> out;
        for (unsigned ms : Pauses())
            if (ms >= 1000) out.push_back(ms);
        return out;
    }

private:
    conio::ScreenCells last_{};
    std::vector<conio::ScreenCells> shown_;
};

inline std::string ReadHostFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteHostFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

/// A disk A: (the current directory) and a hard disk C:, in a fresh temporary
/// folder; the scripted console; the installer's globals as at program start.
class InstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(A());
        fs::create_directories(C());
        dos::DriveMap map;
        map.host[0] = A().string();
        map.host[2] = C().string();
        dos::Init(map, A().string());
        conio::SetBackend(&console_);
        screenlib::MenuLevel = 0;
        screenlib::VMode = 9;
        reset_install_data();
        do_init();
        do_init_install();
    }
    void TearDown() override {
        conio::SetBackend(nullptr);
        std::error_code ec;
        fs::current_path(fs::temp_directory_path(), ec);
    }

    fs::path A() const { return root_ / "a"; }
    fs::path C() const { return root_ / "c"; }

    /// The screen row (1-based) as text.
    static std::string Row(int row) { return conio::ScreenRow(conio::Screen(), row); }
    /// The characters of `len` cells from screen column `col` of `row`, as bytes.
    static std::string Text(int col, int row, size_t len,
                            const conio::ScreenCells& cells = conio::Screen()) {
        std::string out;
        for (int i = 0; i < static_cast<int>(len); ++i) {
            out += static_cast<char>(conio::CellAt(cells, col + i, row).ch);
        }
        return out;
    }
    static int Attr(int col, int row, const conio::ScreenCells& cells = conio::Screen()) {
        return conio::CellAt(cells, col, row).attr;
    }

    dos::testing::TempTree tree_;
    fs::path root_ = tree_.Host();
    RecordingBackend console_;
};

}  // namespace install::test
