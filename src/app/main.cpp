// Zorvex Connect: the configurator of the K7Q4X dashboard gauge.
#include "app/startup.h"
#include "common/termination_signals.h"

int main(int argc, char* argv[]) {
    return exit_status(run_zorvex_connect(argc, argv));
}
