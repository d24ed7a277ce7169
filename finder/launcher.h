// Hands a found file or its folder to the desktop's own programs.
#pragma once

#include <functional>
#include <string>

/// Starts the desktop's programs for files and folders (host paths, bytes as
/// stored). The desktop's launcher library chooses the program for the file's
/// type and starts it with the file as one argument, never through a shell.
class CLauncher {
public:
    /// Told, later and from the event loop, that a program a launch started
    /// ended at once with a failure, so it never came up: `why` says how.
    using EndedAtOnce = std::function<void(const std::string& why)>;

    virtual ~CLauncher();
    /// Opens the file with the desktop's default application. False when no
    /// program could be started, with the desktop's reason in `error`.
    virtual bool OpenFile(const std::string& hostPath, std::string& error,
                          const EndedAtOnce& endedAtOnce);
    /// Opens the folder in the desktop's file manager. False when no program
    /// could be started, with the desktop's reason in `error`.
    virtual bool OpenFolder(const std::string& hostPath, std::string& error,
                            const EndedAtOnce& endedAtOnce);
};

/// The launcher in use: the desktop's, unless SetLauncher put another in place.
CLauncher& Launcher();
/// Puts `launcher` in place (nullptr: the desktop's again). The caller keeps it
/// alive while it is in place.
void SetLauncher(CLauncher* launcher);

/// The file URI of a host path ("file:///home/ann/my%20notes.txt"): every byte
/// but letters, digits, "/" and "-._~" is percent-encoded, so a name that is
/// not UTF-8 reaches the desktop exactly as it is stored.
std::string FileUri(const std::string& hostPath);
