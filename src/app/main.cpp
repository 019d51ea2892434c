// Zorvex Connect: the configurator of the K7Q4X dashboard gauge.
#include "app/startup.h"

int main(int argc, char* argv[]) {
    return run_zorvex_connect(argc, argv);
}
