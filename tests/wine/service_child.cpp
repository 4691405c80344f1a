// A child for the Win32 Os tests, standing in for the tracking service.
// Started with no arguments, as the service is; the environment picks what it does:
//   (default)                    prints "READY", writes "log line" to stderr, reads stdin until it ends, then
//                                writes the file "stdin-ended" in its working folder and exits 0
//   VELARIN_CHILD_MODE=hang      prints "HANGING" and never ends by itself
//   VELARIN_CHILD_MODE=crash     dies of an access violation, as a faulty test would
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main() {
    const char* mode = std::getenv("VELARIN_CHILD_MODE");
    if (mode && std::strcmp(mode, "hang") == 0) {
        std::printf("HANGING\n");
        std::fflush(stdout);
        for (;;) Sleep(1000);
    }
    if (mode && std::strcmp(mode, "crash") == 0) {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    }
    std::printf("READY\n");
    std::fflush(stdout);
    std::fprintf(stderr, "log line\n");
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, stdin)) {}
    if (FILE* marker = std::fopen("stdin-ended", "w")) std::fclose(marker);
    return 0;
}
