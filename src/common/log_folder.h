// The folder of the program's support log, as each platform keeps a user's
// program state: log_folder_posix.cpp ($XDG_STATE_HOME/zorvex-connect, or
// ~/.local/state/zorvex-connect when that is unset or not an absolute path),
// log_folder_win.cpp (%LOCALAPPDATA%\zorvex-connect, through QStandardPaths).
#pragma once

#include <QString>

// The folder, with '/' separators; empty when the platform names none.
QString log_folder();
