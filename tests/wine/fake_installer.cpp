// Stands in for our installer in the update tests: writes its command line beside itself and ends.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "win32_text.hpp"

int wmain(int argc, wchar_t** argv) {
    const std::filesystem::path folder = std::filesystem::path(argv[0]).parent_path();
    std::string arguments;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) arguments += ' ';
        arguments += velarin::to_utf8(argv[i]);
    }
    std::ofstream(folder / "installer-ran.txt") << arguments;
    return 0;
}
