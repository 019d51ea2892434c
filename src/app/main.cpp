// Zorvex Connect: the configurator of the K7Q4X dashboard gauge.
#include "app/startup.h"
#include "common/console.h"

int main(int argc, char* argv[]) {
    open_console_log(QStringLiteral("zorvex-connect"));
    return run_zorvex_connect(argc, argv);
}
