import { describe, expect, it } from 'vitest';
import { cornerRadius, hitRectangles, pixelScale } from './hitRectangles';

const box = (left: number, top: number, right: number, bottom: number, radius?: number) => ({
  left,
  top,
  right,
  bottom,
  radius,
});

describe('hit rectangles', () => {
  it.each([
    ['whole pixels at scale 1', [box(10, 20, 30, 40)], 1, [{ x: 10, y: 20, width: 20, height: 20 }]],
    [
      'widened outwards to whole pixels',
      [box(10.4, 20.6, 30.2, 40.1)],
      1,
      [{ x: 10, y: 20, width: 21, height: 21 }],
    ],
    ['scaled to physical pixels', [box(10.5, 20, 30, 40)], 1.5, [{ x: 15, y: 30, width: 30, height: 30 }]],
    ['cut at the top left', [box(-5, -8, 10, 10)], 1, [{ x: 0, y: 0, width: 10, height: 10 }]],
    ['cut at the bottom right', [box(790, 590, 900, 700)], 1, [{ x: 790, y: 590, width: 10, height: 10 }]],
    [
      'cut at the scaled window size',
      [box(790, 590, 900, 700)],
      2,
      [{ x: 1580, y: 1180, width: 20, height: 20 }],
    ],
    ['skipping empty boxes', [box(10, 10, 10, 20), box(10, 20, 20, 10)], 1, []],
    ['skipping boxes wholly outside', [box(900, 10, 950, 20), box(-50, -50, -10, -10)], 1, []],
    [
      'skipping boxes with a coordinate that is not finite',
      [box(Number.NaN, 0, 5, 5), box(0, 0, Infinity, 5)],
      1,
      [],
    ],
    [
      'keeping document order and overlaps',
      [box(50, 50, 60, 60), box(0, 0, 55, 55)],
      1,
      [
        { x: 50, y: 50, width: 10, height: 10 },
        { x: 0, y: 0, width: 55, height: 55 },
      ],
    ],
    [
      'rounded by the radius at scale 1',
      [box(10, 20, 30, 40, 5)],
      1,
      [{ x: 10, y: 20, width: 20, height: 20, radius: 5 }],
    ],
    [
      'rounded by the scaled radius, a fraction cut whole',
      [box(10, 20, 30, 40, 12)],
      1.25,
      [{ x: 12, y: 25, width: 26, height: 25, radius: 15 }],
    ],
    ['square for a zero radius', [box(10, 20, 30, 40, 0)], 1, [{ x: 10, y: 20, width: 20, height: 20 }]],
    [
      'rounded at most by the largest radius the shell takes',
      [box(0, 0, 300, 300, 50)],
      2,
      [{ x: 0, y: 0, width: 600, height: 600, radius: 64 }],
    ],
  ])('are %s', (_case, boxes, scale, expected) => {
    expect(hitRectangles(boxes, scale, 800, 600)).toEqual(expected);
  });

  it.each([
    ['a negative scale', -1, 800, 600],
    ['a scale that is not a number', Number.NaN, 800, 600],
    ['a zero width', 1, 0, 600],
    ['an infinite height', 1, 800, Infinity],
  ])('are empty for %s', (_case, scale, width, height) => {
    expect(hitRectangles([box(10, 10, 20, 20)], scale, width, height)).toEqual([]);
  });

  it.each([
    ['5px', 5],
    ['12.5px', 12.5],
    ['0px', 0],
    ['50%', 0],
    ['', 0],
  ])('read a computed corner radius of "%s" as %s', (computed, radius) => {
    expect(cornerRadius(computed)).toBe(radius);
  });

  it.each([
    [undefined, 1],
    [0, 1],
    [2, 2],
  ])('read a device pixel ratio of %s as %s', (ratio, scale) => {
    expect(pixelScale(ratio)).toBe(scale);
  });
});
