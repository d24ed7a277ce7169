#include "screenlib/misclib.h"

#include <algorithm>
#include <cstring>

#include "conio/conio.h"
#include "dos/dos.h"
#include "screenlib/box.h"

namespace screenlib {

namespace {

// Shows one field position at window column `col`, row `row`, in the current
// attribute, and puts the cursor after it. The character is shown as its
// glyph: a control code read into the field (Ctrl-G, Ctrl-J) rings no bell
// and never moves the cursor off the row or scrolls the window.
// A position holding a terminator (text deleted there) is shown blank.
void ShowCell(int col, int row, char ch) {
    conio::text_info info;
    conio::gettextinfo(&info);
    PutChar(info.winleft + col - 1, info.wintop + row - 1,
            static_cast<unsigned char>(ch == '\0' ? ' ' : ch));
    conio::gotoxy(col + 1, row);
}

// The line editor's field: exactly `len` positions shown from window column
// `startx` on row `row`, and the cursor in it. A position may hold a
// terminator where text was deleted; the text ends at the first one. Each key
// handler returns whether the key ends the editing.
class LineField {
public:
    LineField(const std::string& text, int len, int startx, int row, bool autonext, bool lookup,
              bool upshift)
        : field_(text.substr(0, std::min(text.find('\0'), std::size_t(len)))),
          len_(len),
          startx_(startx),
          row_(row),
          autonext_(autonext),
          lookup_(lookup),
          upshift_(upshift),
          xpos_(startx) {
        space_fill(field_, len_);
        for (int q = 0; q < len_; ++q) Show(q);
    }

    /// Reads keys until one ends the editing.
    void Edit() {
        for (;;) {
            conio::gotoxy(xpos_, row_);
            int code = conio::getch();
            // No key can be read any more (no terminal): the user is gone, which
            // abandons the field as Esc does rather than typing forever.
            if (code < 0) code = conio::kKeyEsc;
            const bool done = code == 0 ? ExtendedKey(conio::getch()) : PlainKey(code);
            if (done) return;
        }
    }

    /// The text up to its first terminator, trailing blanks removed.
    std::string Result() {
        field_.resize(static_cast<std::size_t>(TextLength()));
        clip(field_);
        return field_;
    }

private:
    int Pos() const { return xpos_ - startx_; }
    void Show(int p) const { ShowCell(startx_ + p, row_, field_[p]); }
    int TextLength() const {
        const std::size_t end = field_.find('\0');
        return static_cast<int>(end == std::string::npos ? field_.size() : end);
    }

    bool ExtendedKey(int scan) {
        switch (scan) {
            case conio::kScanShiftTab:
            case conio::kScanUp:
            case conio::kScanDown:
            case conio::kScanF10:
                return true;
            case conio::kScanF3:
                if (!lookup_) return false;
                field_ = "=";
                return true;
            case conio::kScanLeft:
                if (--xpos_ >= startx_) return false;
                xpos_ = startx_;
                return autonext_;
            case conio::kScanRight:
                if (field_[Pos()] == '\0') field_[Pos()] = ' ';
                return Advance();
            case conio::kScanDel:
                DeleteAt(Pos());
                return false;
            case conio::kScanIns:
                InsertBlank(Pos());
                return false;
            default:  // Home, End, PgUp, PgDn, F1 and the rest
                return false;
        }
    }

    bool PlainKey(int code) {
        switch (code) {
            case conio::kKeyEsc:
                field_ = "\x1b";
                return true;
            case conio::kKeyEnter:
            case conio::kKeyTab:
                return true;
            case conio::kKeyBackspace:
                if (Pos() > 0) {
                    --xpos_;
                    DeleteAt(Pos());
                }
                return false;
            default: {
                // Any other control code typed (Ctrl-Z, Ctrl-G, ...) is
                // refused: no name or answer holds one, and on a DOS disk it
                // would end a text or name nothing.
                if (code < 0x20 || code == 0x7F) return false;
                char ch = static_cast<char>(code);
                if (upshift_) ch = upshiftc(ch);
                field_[Pos()] = ch;
                Show(Pos());
                return Advance();
            }
        }
    }

    // The cursor one to the right; past the field's end it stays on the last
    // position, and ends the editing with autonext.
    bool Advance() {
        if (++xpos_ < startx_ + len_) return false;
        xpos_ = startx_ + len_ - 1;
        return autonext_;
    }

    // Delete at p: the text right of it moves one left, the field ends in terminators.
    void DeleteAt(int p) {
        const int j = TextLength();
        for (int q = p; q < len_; ++q) {
            field_[q] = q < j - 1 ? field_[q + 1] : '\0';
            Show(q);
        }
    }

    // A blank at p: the rest moves one right and the field's last position is lost.
    void InsertBlank(int p) {
        for (int q = len_ - 1; q > p; --q) {
            field_[q] = field_[q - 1];
            Show(q);
        }
        field_[p] = ' ';
        Show(p);
    }

    std::string field_;
    const int len_;
    const int startx_;
    const int row_;
    const bool autonext_;
    const bool lookup_;
    const bool upshift_;
    int xpos_;
};

}  // namespace

// ---------------------------------------------------------------------------
// Line editor and key prompts

void getstring(std::string& l_str, int l_len, int l_startx, int l_starty, int l_autonext,
               int l_lookup, int l_upshift) {
    if (l_len < 1) return;
    LineField field(l_str, l_len, l_startx, l_starty, l_autonext != 0, l_lookup != 0,
                    l_upshift != 0);
    field.Edit();
    l_str = field.Result();
}

void getstring(char* l_str, std::size_t l_size, int l_len, int l_startx, int l_starty,
               int l_autonext, int l_lookup, int l_upshift) {
    if (l_str == nullptr || l_size == 0) return;
    if (l_len > static_cast<int>(l_size - 1)) l_len = static_cast<int>(l_size - 1);
    std::string text(l_str, strnlen(l_str, l_size));
    getstring(text, l_len, l_startx, l_starty, l_autonext, l_lookup, l_upshift);
    // The result is never longer than the field, so it always fits.
    std::memcpy(l_str, text.c_str(), text.size() + 1);
}

char prompt(const char* l_pmt, int l_xpos, int l_ypos) {
    conio::gotoxy(l_xpos, l_ypos);
    conio::cprintf("%s ", l_pmt == nullptr ? "" : l_pmt);
    const char l_answer = static_cast<char>(conio::getch());
    return l_answer;
}

char get_y_or_n(int xpos, int ypos) {
    conio::gotoxy(xpos, ypos);
    conio::cprintf("N");
    conio::gotoxy(xpos, ypos);
    const int code = conio::getch();
    if (code == 'y' || code == 'Y') {
        conio::cprintf("Y");
        return 'Y';
    }
    return 'N';
}

// At the end of standard input there is no line to read any more: the answer
// is EOF, and nothing waits for a newline that never comes.
int getfirst(std::FILE* in) {
    int first = std::fgetc(in);
    while (first == ' ' || first == '\t') first = std::fgetc(in);
    if (first != '\n' && first != EOF) {
        int c = std::fgetc(in);
        while (c != '\n' && c != EOF) c = std::fgetc(in);
    }
    return first;
}

int getfirst() { return getfirst(stdin); }

void beep() {
    // A bell that cannot be written is a bell not heard: nothing to report.
    std::fputc(7, stdout);
    std::fflush(stdout);
}

int clip(char* l_str) {
    if (l_str == nullptr) return 0;
    int n = static_cast<int>(std::strlen(l_str));
    while (n > 0 && (l_str[n - 1] == ' ' || l_str[n - 1] == '\n')) l_str[--n] = '\0';
    return n;
}

int clip(std::string& l_str) {
    const std::size_t keep = l_str.find_last_not_of(" \n");
    l_str.resize(keep == std::string::npos ? 0 : keep + 1);
    return static_cast<int>(l_str.size());
}

void space_fill(char* l_str, std::size_t l_size, int l_len) {
    if (l_str == nullptr || l_size == 0 || l_len <= 0) return;
    const std::size_t want =
        static_cast<std::size_t>(l_len) < l_size ? static_cast<std::size_t>(l_len) : l_size - 1;
    const std::size_t n = strnlen(l_str, l_size);
    if (n >= want) return;
    std::memset(l_str + n, ' ', want - n);
    l_str[want] = '\0';
}

void space_fill(std::string& l_str, int l_len) {
    if (l_len > 0 && l_str.size() < static_cast<std::size_t>(l_len)) {
        l_str.resize(static_cast<std::size_t>(l_len), ' ');
    }
}

char upshiftc(char l_char) { return dos::UpperAscii(l_char); }

void upshift(char* l_str) {
    if (l_str == nullptr) return;
    for (; *l_str != '\0'; ++l_str) *l_str = upshiftc(*l_str);
}

void upshift(std::string& l_str) {
    for (char& c : l_str) c = upshiftc(c);
}

// ---------------------------------------------------------------------------
// Text substitution and directory creation

int text_subst(std::string& old_text, std::string_view variable, std::string_view subst_text) {
    // An empty marker would match everywhere; it names nothing to replace.
    if (variable.empty()) return 0;
    std::string new_text;
    int found_cnt = 0;
    std::size_t old_text_pos = 0;
    while (old_text_pos < old_text.size()) {
        if (old_text.compare(old_text_pos, variable.size(), variable) == 0) {
            new_text += subst_text;
            old_text_pos += variable.size();
            ++found_cnt;
        } else {
            new_text += old_text[old_text_pos++];
        }
    }
    if (found_cnt > 0) old_text = std::move(new_text);
    return found_cnt;
}

int text_subst(char* old_text, std::size_t l_size, const char* variable, const char* subst_text) {
    if (old_text == nullptr || l_size == 0 || variable == nullptr) return 0;
    std::string text(old_text, strnlen(old_text, l_size));
    const int found_cnt = text_subst(text, variable, subst_text == nullptr ? "" : subst_text);
    if (found_cnt == 0) return 0;
    // A line is never cut: when the result does not fit, it stays as it was.
    if (text.size() >= l_size) return -1;
    std::memcpy(old_text, text.c_str(), text.size() + 1);
    return found_cnt;
}

int makedir(std::string& dirname) {
    if (dirname.empty()) return -1;
    upshift(dirname);
    int drive_incl = 0;
    if (dirname[0] == '\\') {
        if (dirname.size() == 1) return 0;  // the root always exists
    } else {
        if (dirname.size() < 3 || dirname[0] < 'A' || dirname[0] > 'Z' || dirname[1] != ':' ||
            dirname[2] != '\\') {
            return -1;
        }
        if (dirname.size() == 3) return 0;
        drive_incl = 1;
    }

    std::string orig_dir;
    if (dos::GetCurDir(0, orig_dir) != 0) return -1;

    int ret_value = 0;
    int bslash_cnt = 0;
    std::string currdir;
    for (std::size_t x = 0; x < dirname.size(); ++x) {
        currdir += dirname[x];
        const bool componentEnd = x + 1 == dirname.size() || dirname[x + 1] == '\\';
        if (!componentEnd) continue;
        // With a drive, the first end is the one after "C:": nothing to create there.
        if (drive_incl == 1 && ++bslash_cnt == 1) continue;
        dos::MkDir(currdir);  // an existing level is no error
        if (dos::ChDir(currdir) != 0) {
            ret_value = -1;
            break;
        }
    }

    if (dos::ChDir("\\" + orig_dir) != 0) return -1;
    return ret_value;
}

int makedir(char* dirname) {
    if (dirname == nullptr) return -1;
    std::string path(dirname);
    const int result = makedir(path);
    // Upper-casing keeps the length, so the caller's buffer holds the result.
    std::memcpy(dirname, path.c_str(), path.size() + 1);
    return result;
}

}  // namespace screenlib
