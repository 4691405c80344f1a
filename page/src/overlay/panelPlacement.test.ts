import { describe, expect, it } from 'vitest';
import { panelMinimumHeight, placementGeometry, placePanel, type PanelPlacement } from './panelPlacement';

const geometry = placementGeometry('50%', '84%', 800, 600, 1);
const key = '["winamax","T","Bob"]';

describe('panel placement', () => {
  it.each([
    ['on the right when it fits', { left: 100, top: 100, right: 150 }, 340, 200, [150, 100]],
    [
      'on the right when the right has more room, cut at the edge',
      { left: 300, top: 100, right: 500 },
      340,
      200,
      [452, 100],
    ],
    ['on the left near the right edge', { left: 600, top: 100, right: 650 }, 340, 200, [260, 100]],
    [
      'at 8 px from the left when the left is too narrow too',
      { left: 420, top: 100, right: 440 },
      500,
      200,
      [8, 100],
    ],
    ['moved up near the bottom', { left: 100, top: 500, right: 150 }, 340, 200, [150, 392]],
    ['8 px below the top', { left: 100, top: 2, right: 150 }, 340, 200, [150, 8]],
    [
      'at 8 px from the top when taller than the window',
      { left: 100, top: 100, right: 150 },
      340,
      700,
      [150, 8],
    ],
  ])('opens %s', (_case, body, width, height, [left, top]) => {
    const placement = placePanel({
      key,
      geometry,
      minimumHeight: height,
      previous: null,
      body,
      width,
      height,
      innerWidth: 800,
      innerHeight: 600,
    });
    expect([placement.left, placement.top]).toEqual([left, top]);
  });

  const previous: PanelPlacement = { key, geometry, left: 150, top: 100, minimumHeight: 300 };
  it.each([
    ['stays put when the geometry is the same', geometry, [150, 100]],
    ['starts afresh when the window changed', placementGeometry('50%', '84%', 801, 600, 1), [210, 90]],
    ['starts afresh when the scale changed', placementGeometry('50%', '84%', 800, 600, 2), [210, 90]],
  ])('once open, %s', (_case, nextGeometry, [left, top]) => {
    const placement = placePanel({
      key,
      geometry: nextGeometry,
      minimumHeight: 300,
      previous,
      body: { left: 160, top: 90, right: 210 },
      width: 340,
      height: 300,
      innerWidth: 800,
      innerHeight: 600,
    });
    expect([placement.left, placement.top]).toEqual([left, top]);
  });

  it.each([
    ['grows with the panel', null, 250, 600, { minimumHeight: 250, applied: 250 }],
    ['never shrinks while open', previous, 120, 600, { minimumHeight: 300, applied: 300 }],
    ['stays within the window less 16 px', previous, 120, 200, { minimumHeight: 300, applied: 184 }],
    ['is 0 in a window under 16 px', null, 50, 10, { minimumHeight: 50, applied: 0 }],
  ])('minimum height %s', (_case, before, panelHeight, innerHeight, expected) => {
    expect(panelMinimumHeight(before, panelHeight, innerHeight)).toEqual(expected);
  });
});
