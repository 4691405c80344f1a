import { describe, expect, it } from 'vitest';
import { markerCentre, seatAnchor } from './seatAnchor';

const rounded = (point: { left: number; top: number } | null) =>
  point && [Math.round(point.left * 100) / 100, Math.round(point.top * 100) / 100];

describe('seat anchors', () => {
  it.each([
    ['the hero at the bottom centre', 3, 3, 6, [50, 84]],
    ['the next seat at the bottom left', 4, 3, 6, [17.96, 67]],
    ['the seat opposite the hero', 6, 3, 6, [50, 16]],
    ['the seat before the hero at the bottom right', 2, 3, 6, [82.04, 67]],
    ['nine seats, second after the hero', 2, 9, 9, [13.56, 55.9]],
    ['nine seats, last before the hero', 8, 9, 9, [73.78, 76.05]],
    ['two seats', 2, 1, 2, [50, 16]],
    ['ten seats', 10, 10, 10, [50, 84]],
  ])('places %s', (_case, seat, hero, capacity, expected) => {
    expect(rounded(seatAnchor(seat, hero, capacity))).toEqual(expected);
  });

  it.each([
    ['a capacity of 11', 1, 1, 11],
    ['a capacity of 1', 1, 1, 1],
    ['a capacity given as text', 1, 1, '6'],
    ['a hero on seat 0', 1, 0, 6],
    ['a seat beyond the capacity', 7, 1, 6],
    ['a seat 0', 0, 1, 6],
    ['a fractional seat', 2.5, 1, 6],
    ['a missing seat', null, 1, 6],
    ['a fractional capacity', 1, 1, 6.5],
  ])('gives no position for %s', (_case, seat, hero, capacity) => {
    expect(seatAnchor(seat, hero, capacity)).toBeNull();
  });
});

describe('marker centre', () => {
  const anchor = { left: 50, top: 84 };
  it.each([
    ['no offset', undefined, [50, 84]],
    ['an offset inside the canvas', { dx: -10, dy: 5 }, [40, 89]],
    ['an offset past the bottom right', { dx: 60, dy: 30 }, [93, 93]],
    ['an offset past the top left', { dx: -200, dy: -120 }, [7, 7]],
    ['an offset exactly on the limit', { dx: 43, dy: 9 }, [93, 93]],
  ])('draws %s', (_case, offset, expected) => {
    expect(rounded(markerCentre(anchor, offset))).toEqual(expected);
  });
});
