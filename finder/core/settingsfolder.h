// Where the settings file lies when tv is started from the desktop's menu:
// a desktop starts a program in the home folder or in "/", neither of which
// is a place for it, so it goes to the user's configuration folder.
#pragma once

#include <string>

/// The settings folder of a start from the desktop's menu:
/// "$XDG_CONFIG_HOME/trovel", or "$HOME/.config/trovel" when XDG_CONFIG_HOME
/// is unset, empty or not absolute. Empty when `home` is not absolute either.
std::string DesktopSettingsFolder(const char* xdgConfigHome, const char* home);

/// Makes `folder` with any missing folder above it; the folders it makes are
/// the user's alone. True when `folder` is a folder afterwards; otherwise
/// false with the reason in `error`.
bool MakeSettingsFolder(const std::string& folder, std::string& error);
