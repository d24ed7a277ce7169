// Text substitution and the AUTOEXEC update on any template lines and
// destination:
// - text_subst replaces every marker left to right, never rescanning what it
//   put in, as a reference replacement written here does; the buffer form
//   changes nothing when the result would not fit;
// - update_autoexec, driven through its prompts on the scripted console,
//   appends exactly the substituted lines (CR LF each; the directory in UTF-8)
//   after the old text, which gets a line end first when it had none, before
//   a Ctrl-Z that ends it, and the backup holds the old text. The backup is
//   made only when the destination directory could be made, as the installer
//   makes it before (its scratch file goes there).
//
// Input: a byte of flags (make a backup, an AUTOEXEC file exists), the drive
// letter, the directory up to a NUL, the old AUTOEXEC text up to a NUL, then
// up to 12 template lines separated by line feeds.
#include <unistd.h>

#include <cstring>

#include "conio/conio.h"
#include "fuzz/fuzz.h"
#include "install/install.h"
#include "install/instbox.h"
#include "install/instmisc.h"
#include "screenlib/box.h"
#include "screenlib/misclib.h"
#include "testing/scripted_backend.h"

namespace {

std::string Replace(const std::string& text, const std::string& marker, const std::string& by,
                    int& count) {
    count = 0;
    if (marker.empty()) return text;
    std::string out;
    size_t pos = 0;
    for (;;) {
        const size_t at = text.find(marker, pos);
        if (at == std::string::npos) break;
        out += text.substr(pos, at - pos) + by;
        pos = at + marker.size();
        ++count;
    }
    return out + text.substr(pos);
}

void CheckSubst(const std::string& text, const std::string& marker, const std::string& by) {
    int want = 0;
    const std::string replaced = Replace(text, marker, by, want);

    std::string s = text;
    const int got = screenlib::text_subst(s, marker, by);
    FUZZ_CHECK(got == want && s == replaced, "text_subst(\"%s\", \"%s\", \"%s\") gave %d \"%s\"",
               text.c_str(), marker.c_str(), by.c_str(), got, s.c_str());

    // The 81-byte slot of a template line.
    if (text.size() > 80 || text.find('\0') != std::string::npos ||
        marker.find('\0') != std::string::npos || by.find('\0') != std::string::npos) {
        return;
    }
    char slot[81] = {};
    std::memcpy(slot, text.data(), text.size());
    const int inSlot = screenlib::text_subst(slot, sizeof slot, marker.c_str(), by.c_str());
    const bool fits = replaced.size() < sizeof slot;
    if (want > 0 && !fits) {
        FUZZ_CHECK(inSlot == -1 && slot == text, "a result too long for the slot was not refused");
    } else {
        FUZZ_CHECK(inSlot == want && slot == replaced, "in the slot: %d \"%s\"", inSlot, slot);
    }
}

std::string Lines(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::MapScratchDrive();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint8_t flags = in.Byte();
    bool backup = flags & 1;
    const bool exists = flags & 2;
    const std::string drive(1, static_cast<char>(in.Byte()));
    const std::string dir = in.Until('\0', install::kNameWidth);
    if (backup) {
        std::string dest = conio::Cp437ToUtf8(drive + ":" + dir);
        backup = screenlib::makedir(dest) == 0;
    }
    const std::string old = in.Until('\0');
    std::vector<std::string> templates;
    while (!in.Empty() && templates.size() < install::kBlockLines) {
        std::string line = in.Until('\n', install::kPieceWidth);
        std::erase_if(line, [](char c) { return c == '\r' || c == '\0' || c == '\x1a'; });
        templates.push_back(line);
    }

    for (const std::string& t : templates) {
        CheckSubst(t, "%DRIVE%", drive + ":");
        CheckSubst(t, "%DIRECT%", dir);
        CheckSubst(t, dir, drive);
    }

    const std::string autoexec = fuzz::ScratchFolder() + "/AUTOEXEC.BAT";
    const std::string saved = fuzz::ScratchFolder() + "/AUTOEXEC.VLM";
    unlink(autoexec.c_str());
    unlink(saved.c_str());
    if (exists) fuzz::WriteScratchFile("AUTOEXEC.BAT", old);

    conio::ScriptedBackend console;
    conio::SetBackend(&console);
    screenlib::MenuLevel = 0;
    screenlib::VMode = 9;
    install::reset_install_data();
    install::do_init();
    install::do_init_install();
    install::tmp_dest_drive = drive;
    install::tmp_dest_dir = dir;
    install::autox_count = static_cast<int16_t>(templates.size()) - 1;
    for (size_t k = 0; k < templates.size(); ++k) install::autox_lines[k] = templates[k];
    install::open_results_box('I');
    console.Key(13);                // the name C:\AUTOEXEC.BAT
    console.Key(backup ? 13 : 27);  // the backup C:\AUTOEXEC.VLM, or none
    const int16_t added = install::update_autoexec();
    screenlib::close_box();
    conio::SetBackend(nullptr);

    FUZZ_CHECK(added == static_cast<int16_t>(templates.size()), "%d lines added of %zu", added,
               templates.size());
    std::string want = exists ? old : "";
    const bool ctrlZ = !want.empty() && want.back() == '\x1a';
    if (ctrlZ) want.pop_back();
    if (!want.empty() && want.back() != '\n') want += "\r\n";
    for (const std::string& t : templates) {
        int n;
        // The directory goes in as the host names it, in UTF-8.
        const std::string line = Replace(t, "%DRIVE%", drive + ":", n);
        want += Lines(Replace(line, "%DIRECT%", conio::Cp437ToUtf8(dir), n) + "\n");
    }
    if (ctrlZ) want += '\x1a';
    const std::string got = fuzz::ReadHostFile(autoexec);
    FUZZ_CHECK(got == want, "AUTOEXEC.BAT holds \"%s\", expected \"%s\"", got.c_str(),
               want.c_str());
    if (backup && exists) {
        FUZZ_CHECK(fuzz::ReadHostFile(saved) == old, "the backup does not hold the old text");
    }
    return 0;
}
