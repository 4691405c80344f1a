#pragma once
// Where the seats of a poker table sit in its window: around an oval, the hero's seat at the bottom centre
// (the client's "preferred seat"), the others following clockwise in seat order.
namespace velarin {

struct Point {
    double x = 0;
    double y = 0;
};

Point seat_position(int seat, int capacity, int hero_seat, double width, double height);

}  // namespace velarin
