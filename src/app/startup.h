// The program's start-up, as main() runs it.
#pragma once

#include <functional>

class MainWindow;

// Registers the resources, creates the application object from the command
// line, installs Qt's Portuguese translation (app/qt_translation.h), builds
// and shows the main window and runs the event loop; returns
// the loop's result. `before_show`, when given, sees the window just before
// it is shown (the start-up benchmark's probe).
int run_zorvex_connect(int argc, char* argv[],
                       const std::function<void(MainWindow&)>& before_show = {});
