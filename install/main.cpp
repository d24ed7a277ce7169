// The installer program: one installation in the terminal, then the final
// directory handed to the calling shell through INSTALL_CWD_FILE.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "conio/terminal.h"
#include "dos/dos.h"
#include "install/install.h"

int main() {
    dos::InitFromEnvironment();
    // A copy cut short by a signal leaves no file under its temporary name.
    conio::SetSignalCleanup(dos::RemoveUnfinishedFiles);
    // Without a usable terminal the display detection at the start of the
    // installation reports why and ends the program.
    std::string error;
    conio::StartTerminal(error);
    install::install_main();
    conio::StopTerminal();
    // After the terminal is given back, so that the shell shows it: without
    // the file the calling shell stays where it is.
    if (!install::write_cwd_file()) {
        std::fprintf(stderr, "install: cannot write the final directory to %s (INSTALL_CWD_FILE)\n",
                     std::getenv("INSTALL_CWD_FILE"));
    }
    return 0;
}
