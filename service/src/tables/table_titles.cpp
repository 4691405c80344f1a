/*
 * Turns a window title into a room and a table name by trying two title grammars, Winamax first
 * and PokerStars second. Each reader cuts the title at a literal separator into views of the
 * caller's text and checks the shape of the pieces. Just the table's name is copied into the
 * result, so nothing returned points into the title.
 */
#include "table_titles.hpp"

#include <algorithm>
#include <vector>

namespace velarin {

namespace {

// Holds at least one part even for empty text, so callers take front() and back() unchecked. The
// separator must not be empty, or the loop would stop advancing.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + separator.size());
    }
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

bool is_number(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(text[i]) != lower(prefix[i])) return false;
    }
    return true;
}

// "Tournament 3117470426 Table 12" → "3117470426 12", as the hand histories name a tournament's table.
std::optional<std::string> tournament_table(std::string_view part) {
    const auto words = split(part, " ");
    if (words.size() != 4 || words[0] != "Tournament" || words[2] != "Table" || !is_number(words[1]) ||
        !is_number(words[3])) {
        return std::nullopt;
    }
    return std::string(words[1]) + " " + std::string(words[3]);
}

// "{table} - {stakes} - {game} - Logged In as {name}"; a tournament's table is "Tournament {id} Table {n}", first
// or after the tournament's own name.
std::optional<TitledTable> pokerstars_table(std::string_view title) {
    const auto parts = split(title, " - ");
    // The prefix check runs first, so substr(13), the length of "Logged In as ", cannot start past
    // the end.
    if (parts.size() < 2 || !starts_with_ignoring_case(parts.back(), "Logged In as ") ||
        trimmed(parts.back().substr(13)).empty()) {
        return std::nullopt;
    }
    // Looks at each part but the login: "Spring Cup - Tournament 31 Table 2 - Logged In as Ann"
    // gives "31 2", not "Spring Cup".
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (auto table = tournament_table(parts[i])) return TitledTable{"pokerstars", std::move(*table)};
    }
    const std::string_view table = trimmed(parts.front());
    // Without a tournament part, two parts are too few: "Lobby - Logged In as Ann" names no table.
    if (table.empty() || parts.size() < 3) return std::nullopt;
    return TitledTable{"pokerstars", std::string(table)};
}

// "Winamax {table} / {game} / {stakes or level}": a table's name may hold " - " ("KING 5 - Stade 2C(1468666)#118"),
// never " / ".
std::optional<TitledTable> winamax_table(std::string_view title) {
    constexpr std::string_view prefix = "Winamax ";
    if (!title.starts_with(prefix)) return std::nullopt;
    const auto parts = split(title.substr(prefix.size()), " / ");
    const std::string_view table = trimmed(parts.front());
    if (table.empty() || parts.size() < 2) return std::nullopt;
    return TitledTable{"winamax", std::string(table)};
}

}  // namespace

std::optional<TitledTable> table_from_title(std::string_view title) {
    // A title that starts with "Winamax " but has no " / " still goes on to the second reader.
    if (auto table = winamax_table(title)) return table;
    return pokerstars_table(title);
}

}  // namespace velarin
