/*
 * Places a seat on an ellipse around the window's centre, counting steps from the hero's seat.
 */
#include "table_layout.hpp"

#include <cmath>
#include <numbers>

namespace velarin {

Point seat_position(int seat, int capacity, int hero_seat, double width, double height) {
    // Adding capacity keeps it non-negative: seat 1, hero 3 of 6 gives 4.
    const int steps = ((seat - hero_seat) % capacity + capacity) % capacity;
    const double angle = std::numbers::pi / 2 + 2 * std::numbers::pi * steps / capacity;
    return {width / 2 + std::cos(angle) * width * 0.40, height / 2 + std::sin(angle) * height * 0.36};
}

}  // namespace velarin
