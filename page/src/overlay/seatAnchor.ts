/** A point in percent of the overlay canvas's width and height. */
export interface CanvasPoint {
  left: number;
  top: number;
}

const SEAT_CAPACITIES = new Set([2, 3, 4, 5, 6, 7, 8, 9, 10]);

/**
 * Where a seat sits on the ellipse around the table, the hero at the bottom centre and the next seats
 * clockwise on screen; null when the seats or the capacity cannot place a marker.
 */
export function seatAnchor(seat: unknown, heroSeat: unknown, seatCapacity: unknown): CanvasPoint | null {
  if (typeof seatCapacity !== 'number' || !SEAT_CAPACITIES.has(seatCapacity)) return null;
  if (!isSeat(seat, seatCapacity) || !isSeat(heroSeat, seatCapacity)) return null;
  const step = (seat - heroSeat + seatCapacity) % seatCapacity;
  const angle = Math.PI / 2 + (2 * Math.PI * step) / seatCapacity;
  return { left: 50 + 37 * Math.cos(angle), top: 50 + 34 * Math.sin(angle) };
}

function isSeat(value: unknown, seatCapacity: number): value is number {
  return typeof value === 'number' && Number.isInteger(value) && value >= 1 && value <= seatCapacity;
}

/** A marker's displacement from its seat anchor, in percent of the canvas. */
export interface MarkerOffset {
  dx: number;
  dy: number;
}

const clampPercent = (value: number) => Math.min(93, Math.max(7, value));

/** The drawn centre of a marker: the offset is kept whole, only the drawing stays inside the canvas. */
export function markerCentre(anchor: CanvasPoint, offset: MarkerOffset | undefined): CanvasPoint {
  return {
    left: clampPercent(anchor.left + (offset?.dx ?? 0)),
    top: clampPercent(anchor.top + (offset?.dy ?? 0)),
  };
}
