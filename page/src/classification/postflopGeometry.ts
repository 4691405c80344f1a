import type { PostflopKey } from './categories';
import type { PassiveRain } from './classifyPlayer';

const DROPS: Record<PassiveRain, readonly [number, number][]> = {
  none: [],
  drops: [
    [7, 22],
    [14, 22],
    [21, 22],
  ],
  many: [
    [5, 21],
    [11, 21],
    [17, 21],
    [23, 21],
    [8, 28],
    [14, 28],
    [20, 28],
  ],
};

const HEIGHT: Record<PassiveRain, number> = { none: 24, drops: 30, many: 36 };

// Rain falls only from the passive player's cloud.
function rainOf(category: PostflopKey, rain: PassiveRain): PassiveRain {
  return category === 'passif' ? rain : 'none';
}

export function postflopHeight(category: PostflopKey, rain: PassiveRain): number {
  return HEIGHT[rainOf(category, rain)];
}

export function dropPositions(category: PostflopKey, rain: PassiveRain): readonly [number, number][] {
  return DROPS[rainOf(category, rain)];
}
