// libFuzzer target: PokerStars history files.
#include "history_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velarin::fuzz_history_file(velarin::Room::pokerstars, data, size);
    return 0;
}
