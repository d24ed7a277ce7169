// INSTALL.DAT loading on any bytes, against a reference loader written here
// from the file's rules: the data ends at the end of the file or a Ctrl-Z,
// every CR is dropped, a line ends at its first NUL, the file is read in pieces
// of at most 80 characters (a line of exactly 80 is one piece), "!#" lines
// are comments and "!~" lines separators; seven option lines, then three
// blocks of at most 12 lines. Both must give the same fields.
#include <array>
#include <vector>

#include "conio/scripted_backend.h"
#include "fuzz/fuzz.h"
#include "install/instmisc.h"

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

Loaded Reference(const std::string& bytes) {
    const std::vector<std::string> pieces = Pieces(bytes);
    size_t next = 0;
    Loaded out;
    int options = -1;
    for (; next < pieces.size(); ++next) {
        const std::string& p = pieces[next];
        if (p.starts_with("!#")) continue;
        if (p.starts_with("!~")) {
            ++next;
            break;
        }
        const std::string line = Clip(p);
        ++options;
        if (options == 0) out.options[0] = line.substr(0, 40);
        if (options >= 1 && options <= 4) {
            static const char* const kDefault[] = {"Y", "N", "Y", "C"};
            out.options[options] = line.empty() ? kDefault[options - 1] : line.substr(0, 1);
        }
        if (options == 5) out.options[5] = line.empty() ? "\\" : line.substr(0, 40);
        if (options == 6) out.options[6] = line.empty() ? "C:\\" : line.substr(0, 40);
    }
    for (int b = 0; b < 3; ++b) {
        int count = -1;
        for (; next < pieces.size(); ++next) {
            const std::string& p = pieces[next];
            if (p.starts_with("!#")) continue;
            if (p.starts_with("!~")) {
                ++next;
                break;
            }
            if (++count > 11) {
                count = 11;
                ++next;
                break;
            }
            out.blocks[b][count] = Clip(p);
        }
        out.counts[b] = count;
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
