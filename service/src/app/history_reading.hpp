#pragma once
// The reading half of the import: a history file's complete hands, parsed and counted, from where its progress
// stands. Touches no database, so any thread may run it.
#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "history_store.hpp"

namespace velarin {

// Where the reading of a file starts, from its progress in the database, and how far the file reached then.
struct FilePlan {
    FileProgress next;
    std::int64_t size = 0;
    bool recorded = false;  // the database has the file's progress
    bool live = false;
};

// Up to `size` bytes of the file from `offset`: fewer at its end; nullopt when it cannot be read.
std::optional<std::string> read_history_range(std::ifstream& file, std::int64_t offset, std::size_t size);

// Reads the file from where the plan starts, in windows so that a large file never sits whole in memory, and hands
// its hands to `take` a batch at a time with the progress they bring, until `take` answers false. A hand still being
// written is left for the next read, and so is everything when the file turns out shorter than planned.
void read_history_file(Room room, FilePlan plan, const std::function<bool(ImportBatch)>& take);

}  // namespace velarin
