// The program's start-up, as main() runs it.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class MainWindow;

// Registers the resources, creates the application object from the command
// line, installs Qt's Portuguese translation (app/qt_translation.h), builds
// and shows the main window and runs the event loop; returns
// the loop's result. `before_show`, when given, sees the window just before
// it is shown (the start-up benchmark's probe). main() hands the result to
// exit_status (common/termination_signals.h).
int run_zorvex_connect(int argc, char* argv[],
                       const std::function<void(MainWindow&)>& before_show = {});

// On Qt's X11 platform the windows' pixels go to the X server as plain image
// requests instead of through shared memory (MIT-SHM), unless the user's
// environment chooses (QT_XCB_NO_MITSHM set to anything). Made just before
// the application object and ended once it exists: Qt reads the choice when
// it connects to the display, and the programs started later (dfu-util, a
// browser) get the environment the user gave. Why: startup.cpp.
class PlainX11Images {
public:
    PlainX11Images();
    ~PlainX11Images();
    PlainX11Images(const PlainX11Images&) = delete;
    PlainX11Images& operator=(const PlainX11Images&) = delete;
    // The user's environment had no choice, so this one made it.
    bool chosen_here() const { return chosen_here_; }

private:
    bool chosen_here_ = false;
};

// The names a desktop matches the program's windows to its menu entry by;
// after the application object, before the first window.
void set_desktop_names();

// Runs the event loop and returns its result. SIGTERM, SIGINT and SIGHUP
// meanwhile end it as a close of `window` answered No does
// (close_without_saving: nothing is asked or saved, a running transfer is
// cancelled before its next block, the link is closed), and every event loop
// ends, so that dialogs and boxes open then return unanswered. A second
// signal ends the process at once.
int run_event_loop(MainWindow& window);

// The setup file named on the command line: the first of the arguments Qt
// left (program name first) that is not an option, as an absolute path.
std::optional<QString> setup_file_argument(const QStringList& arguments);

// Opens the setup file at `path` in `window` once the event loop runs, as
// Abrir opens a file chosen in its dialog, boxes for a refused file included.
void open_at_start(MainWindow& window, const QString& path);
