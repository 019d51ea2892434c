// A stand-in for tools\dfu-util.exe in the Wine tests, where no USB device
// exists: it writes its arguments, one a line, and the size of the file after
// -D to the file named by ZORVEX_FAKE_DFU_LOG, prints the erase and download
// progress lines of a successful dfu-util run (ended by carriage returns, as
// dfu-util ends them) and ends with 0; or, with ZORVEX_FAKE_DFU_MODE=no-device,
// fails as dfu-util does when it finds no boot loader.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char* argv[]) {
    long image_size = -1;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-D") != 0)
            continue;
        if (std::FILE* image = std::fopen(argv[i + 1], "rb")) {
            std::fseek(image, 0, SEEK_END);
            image_size = std::ftell(image);
            std::fclose(image);
        }
    }
    if (const char* log_path = std::getenv("ZORVEX_FAKE_DFU_LOG")) {
        if (std::FILE* log = std::fopen(log_path, "w")) {
            for (int i = 1; i < argc; ++i)
                std::fprintf(log, "%s\n", argv[i]);
            std::fprintf(log, "size=%ld\n", image_size);
            std::fclose(log);
        }
    }
    // ZORVEX_FAKE_DFU_MODE=no-device: as dfu-util on a boot loader without
    // the WinUSB driver, or with no boot loader at all.
    const char* mode = std::getenv("ZORVEX_FAKE_DFU_MODE");
    if (mode && std::strcmp(mode, "no-device") == 0) {
        std::printf("dfu-util 0.11\n\ndfu-util: No DFU capable USB device available\n");
        std::fflush(stdout);
        return 74;
    }
    std::printf("dfu-util 0.11\n\nOpening DFU capable USB device...\n");
    std::printf("Erase   \t[=========================] 100%% %12ld bytes\r", image_size);
    std::printf("Erase    done.\n");
    std::printf("Download\t[============             ]  50%% %12ld bytes\r", image_size / 2);
    std::printf("Download\t[=========================] 100%% %12ld bytes\r", image_size);
    std::printf("Download done.\nFile downloaded successfully\n");
    std::fflush(stdout);
    return 0;
}
