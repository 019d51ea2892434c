// The configurator's start-up exactly as its entry point runs it (the same
// function), ending once the window's first frame is painted.
#include "app/startup.h"
#include "app/zorvex_connect.h"
#include "first_show.h"

#include <memory>

int main(int argc, char* argv[]) {
    const long long entered = first_show::monotonic_ns();
    std::unique_ptr<first_show::Probe> probe;
    return run_zorvex_connect(argc, argv, [&](MainWindow& window) {
        probe = std::make_unique<first_show::Probe>(&window, entered);
    });
}
