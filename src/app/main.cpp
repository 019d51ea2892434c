// Zorvex Connect: the configurator of the K7Q4X dashboard gauge.
#include "app/startup.h"
#include "common/console.h"
#include "common/termination_signals.h"

int main(int argc, char* argv[]) {
    open_console_log(QStringLiteral("zorvex-connect"));
    return exit_status(run_zorvex_connect(argc, argv));
}
