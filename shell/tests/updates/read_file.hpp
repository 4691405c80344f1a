#pragma once
// A file's bytes, for the update tests that compare what an install left behind.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace velarin::test_files {

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace velarin::test_files
