/*
 * Reads a history file from its recorded progress in growing windows, splits each window into
 * complete hands, parses them and passes them on in batches. Each batch carries the progress that
 * is true once it is stored, so a reading that ends between two batches can go on from the last
 * one. The local progress moves only after a whole window is dealt with, and the callback can end
 * the reading after any batch.
 */
#include "history_reading.hpp"

#include <algorithm>
#include <string_view>

#include "decoding.hpp"
#include "hand_splitter.hpp"
#include "hand_statistics.hpp"
#include "history_parser.hpp"
#include "log.hpp"
#include "paths.hpp"

namespace velarin {

namespace {

constexpr std::size_t kHeadBytes = 64;        // what tells a rewritten file from an appended one
constexpr std::size_t kHandsPerBatch = 1000;  // hands of a file handed to the store at a time
constexpr std::size_t kReadBytes = 1 << 20;   // bytes of a file read at a time

}  // namespace

std::optional<std::string> read_history_range(std::ifstream& file, std::int64_t offset, std::size_t size) {
    std::string bytes(size, '\0');
    // An earlier read that met the end of the file leaves failbit set, and seekg would then fail.
    file.clear();
    if (!file.seekg(static_cast<std::streamoff>(offset))) return std::nullopt;
    file.read(bytes.data(), static_cast<std::streamsize>(size));
    // Only badbit is an error here: a read cut short by the end sets failbit, and gcount tells how
    // much came.
    if (file.bad()) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return bytes;
}

void read_history_file(Room room, FilePlan plan, const std::function<bool(ImportBatch)>& take) {
    const std::string& path = plan.next.path;
    std::ifstream file(path_from_utf8(path), std::ios::binary);
    FileProgress& next = plan.next;
    std::size_t window = kReadBytes;
    bool recorded = plan.recorded;
    while (next.offset < plan.size) {
        const auto left = static_cast<std::size_t>(plan.size - next.offset);
        const std::size_t asked = std::min(window, left);
        const auto bytes = file ? read_history_range(file, next.offset, asked) : std::nullopt;
        if (!bytes) {
            log_line("cannot read history file " + path);
            break;
        }
        if (next.offset == 0) next.head = bytes->substr(0, kHeadBytes);
        const SplitResult split = split_hands(*bytes);
        ImportBatch batch;
        batch.live = plan.live;
        // Both arguments count from the start of the window, while the batch's progress counts
        // from the start of the file; `next` itself stays put, as later chunks are still relative
        // to it.
        const auto hand_over = [&](std::size_t consumed, std::int64_t lines) {
            batch.progress = next;
            batch.progress.offset = next.offset + static_cast<std::int64_t>(consumed);
            batch.progress.lines = next.lines + lines;
            const bool more = take(std::move(batch));
            batch = ImportBatch{};
            batch.live = plan.live;
            recorded = true;
            return more;
        };
        for (std::size_t i = 0; i < split.hands.size(); ++i) {
            const HandChunk& chunk = split.hands[i];
            ParseOutcome outcome =
                parse_hand(room, decode_history_text(std::string_view(*bytes).substr(chunk.offset, chunk.size)));
            if (auto* hand = std::get_if<Hand>(&outcome)) {
                batch.hand_counts.push_back(hand_statistics(*hand));
                batch.hands.push_back(std::move(*hand));
            } else {
                const auto& skipped = std::get<HandSkipped>(outcome);
                const std::int64_t line = next.lines + chunk.first_line + skipped.line - 1;
                log_line(std::string(skipped.other_game ? "hand of another game skipped: " : "hand skipped: ") + path +
                         ":" + std::to_string(line) + ": " + skipped.reason);
                ++batch.skipped[skipped.reason];
            }
            // Cut only when another hand follows, whose start is the progress to record; the
            // window's last batch goes out below with all that was consumed.
            if (batch.hands.size() >= kHandsPerBatch && i + 1 < split.hands.size()) {
                const HandChunk& following = split.hands[i + 1];
                if (!hand_over(following.offset, following.first_line - 1)) return;
            }
        }
        // A file not yet recorded gets a batch even without hands, so that its progress is known.
        if (!batch.hands.empty() || !batch.skipped.empty() || split.consumed > 0 || !recorded) {
            if (!hand_over(split.consumed, split.consumed_lines)) return;
        }
        if (bytes->size() < asked) break;  // the file shrank since it was planned: its next pass reads it again
        if (split.consumed == 0) {
            if (bytes->size() == left) break;  // the rest is a hand still being written
            // The same offset is read again with twice the bytes, 1 MiB then 2 MiB, until one hand
            // fits.
            window *= 2;                       // a hand larger than the window
            continue;
        }
        next.offset += static_cast<std::int64_t>(split.consumed);
        next.lines += split.consumed_lines;
    }
}

}  // namespace velarin
