// INSTALL.DAT loading on any bytes, against a reference loader written here
// from the file's rules: the data ends at the end of the file or a Ctrl-Z,
// every CR is dropped, a line ends at its first NUL, the file is read in pieces
// of at most 80 characters (a line of exactly 80 is one piece), "!#" lines
// are comments and "!~" lines separators; seven option lines, then three
// blocks of at most 12 lines. Both must give the same fields.
#include <algorithm>
#include <array>
#include <vector>

#include "fuzz/fuzz.h"
#include "install/instmisc.h"
#include "testing/scripted_backend.h"

namespace {

struct Loaded {
    std::array<std::string, 7> options;
    std::array<install::TextBlock, 3> blocks;
    std::array<int, 3> counts{-1, -1, -1};
};

std::vector<std::string> Pieces(const std::string& bytes) {
    std::string text;
    bool dropping = false;  // after a NUL, up to the line end
    for (char c : bytes) {
        if (c == '\x1a') break;
        if (c == '\n') dropping = false;
        if (c == '\0') dropping = true;
        if (c != '\r' && !dropping) text += c;
    }
    std::vector<std::string> pieces;
    bool midLine = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t n = 0;
        while (pos + n < text.size() && n < install::kPieceWidth) {
            if (text[pos + n++] == '\n') break;
        }
        std::string piece = text.substr(pos, n);
        pos += n;
        const bool endOfPrevious = midLine && piece == "\n";
        midLine = piece.size() == install::kPieceWidth && piece.back() != '\n';
        if (endOfPrevious) continue;
        pieces.push_back(piece);
    }
    return pieces;
}

std::string Clip(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n')) s.pop_back();
    return s;
}

// The content lines of the section that starts at `next`, clipped: "!#"
// lines are passed over, and a "!~" line ends the section and is taken. A
// content line beyond `limit` ends it too, and is dropped.
std::vector<std::string> Section(const std::vector<std::string>& pieces, size_t& next,
                                 size_t limit) {
    std::vector<std::string> lines;
    for (; next < pieces.size(); ++next) {
        const std::string& p = pieces[next];
        if (p.starts_with("!#")) continue;
        if (p.starts_with("!~") || lines.size() == limit) {
            ++next;
            break;
        }
        lines.push_back(Clip(p));
    }
    return lines;
}

Loaded Reference(const std::string& bytes) {
    const std::vector<std::string> pieces = Pieces(bytes);
    size_t next = 0;
    Loaded out;
    const std::vector<std::string> options = Section(pieces, next, pieces.size());
    static const char* const kDefault[] = {"Y", "N", "Y", "C"};
    for (size_t k = 0; k < options.size() && k < out.options.size(); ++k) {
        const std::string& line = options[k];
        if (k == 0) {
            out.options[k] = line.substr(0, 40);
        } else if (k <= 4) {
            out.options[k] = line.empty() ? kDefault[k - 1] : line.substr(0, 1);
        } else {
            out.options[k] = line.empty() ? (k == 5 ? "\\" : "C:\\") : line.substr(0, 40);
        }
    }
    for (size_t b = 0; b < out.blocks.size(); ++b) {
        const std::vector<std::string> lines =
            Section(pieces, next, static_cast<size_t>(install::kBlockLines));
        std::copy(lines.begin(), lines.end(), out.blocks[b].begin());
        out.counts[b] = static_cast<int>(lines.size()) - 1;
    }
    return out;
}

Loaded Installer() {
    Loaded out;
    out.options = {install::tmp_name,     install::tmp_useintro,   install::tmp_editautox,
                   install::tmp_useclose, install::tmp_dest_drive, install::tmp_dest_dir,
                   install::inst_dir};
    out.blocks = {install::intro_lines, install::autox_lines, install::close_lines};
    out.counts = {install::intro_count, install::autox_count, install::close_count};
    return out;
}

conio::ScriptedBackend g_console;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::MapScratchDrive();
    conio::SetBackend(&g_console);
    install::do_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    fuzz::WriteScratchFile("INSTALL.DAT", bytes);
    install::reset_install_data();
    FUZZ_CHECK(install::load_prod_data() == 0, "INSTALL.DAT does not open");

    const Loaded got = Installer();
    const Loaded want = Reference(bytes);
    for (size_t i = 0; i < want.options.size(); ++i) {
        FUZZ_CHECK(got.options[i] == want.options[i], "option %zu is \"%s\", expected \"%s\"",
                   i + 1, got.options[i].c_str(), want.options[i].c_str());
    }
    for (size_t b = 0; b < 3; ++b) {
        FUZZ_CHECK(got.counts[b] == want.counts[b], "block %zu: count %d, expected %d", b + 1,
                   got.counts[b], want.counts[b]);
        for (size_t k = 0; k < install::kBlockLines; ++k) {
            FUZZ_CHECK(got.blocks[b][k] == want.blocks[b][k],
                       "block %zu line %zu is \"%s\", expected \"%s\"", b + 1, k + 1,
                       got.blocks[b][k].c_str(), want.blocks[b][k].c_str());
        }
    }
    return 0;
}
