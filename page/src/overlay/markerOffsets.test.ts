import { describe, expect, it } from 'vitest';
import {
  LEGACY_MARKER_POSITIONS_KEY,
  MARKER_POSITION_PREFIX,
  loadMarkerOffsets,
  storeMarkerOffset,
} from './markerOffsets';

const bob = '["winamax","Table 12","Bob"]';
const ann = '["winamax","Table 12","Ann"]';

function storageWith(entries: Record<string, string>) {
  const storage = new Map(Object.entries(entries));
  return {
    get length() {
      return storage.size;
    },
    key: (index: number) => [...storage.keys()][index] ?? null,
    getItem: (key: string) => storage.get(key) ?? null,
    setItem: (key: string, value: string) => void storage.set(key, value),
    entries: storage,
  };
}

describe('marker offsets', () => {
  it.each([
    ['nothing stored', {}, {}],
    [
      'the older form',
      { [LEGACY_MARKER_POSITIONS_KEY]: JSON.stringify({ [bob]: { dx: 1, dy: 2 } }) },
      { [bob]: { dx: 1, dy: 2 } },
    ],
    ['a v2 key', { [MARKER_POSITION_PREFIX + bob]: '{"dx":-3.5,"dy":4}' }, { [bob]: { dx: -3.5, dy: 4 } }],
    [
      'a v2 key over the older form',
      {
        [LEGACY_MARKER_POSITIONS_KEY]: JSON.stringify({ [bob]: { dx: 1, dy: 2 }, [ann]: { dx: 7, dy: 8 } }),
        [MARKER_POSITION_PREFIX + bob]: '{"dx":5,"dy":6}',
      },
      { [bob]: { dx: 5, dy: 6 }, [ann]: { dx: 7, dy: 8 } },
    ],
    [
      'the older form where the v2 value lacks dy',
      {
        [LEGACY_MARKER_POSITIONS_KEY]: JSON.stringify({ [bob]: { dx: 1, dy: 2 } }),
        [MARKER_POSITION_PREFIX + bob]: '{"dx":5}',
      },
      { [bob]: { dx: 1, dy: 2 } },
    ],
    [
      'only the valid entries among bad values',
      {
        [LEGACY_MARKER_POSITIONS_KEY]: JSON.stringify({
          a: { dx: '1', dy: 2 },
          b: null,
          c: [1, 2],
          [ann]: { dx: 0, dy: 0 },
        }),
        [MARKER_POSITION_PREFIX + 'x']: 'not json',
        [MARKER_POSITION_PREFIX + 'y']: '{"dx":1e400,"dy":0}',
        [MARKER_POSITION_PREFIX + 'z']: '[1,2]',
        [MARKER_POSITION_PREFIX + '__proto__']: '{"dx":1,"dy":1}',
        'hud-marker-position-v3:w': '{"dx":1,"dy":1}',
      },
      [
        [ann, { dx: 0, dy: 0 }],
        ['__proto__', { dx: 1, dy: 1 }],
      ],
    ],
    [
      'an older form that is an array',
      { [LEGACY_MARKER_POSITIONS_KEY]: JSON.stringify([{ dx: 1, dy: 2 }]) },
      {},
    ],
    [
      'an older form that is not JSON',
      { [LEGACY_MARKER_POSITIONS_KEY]: '{', [MARKER_POSITION_PREFIX + bob]: '{"dx":1,"dy":2}' },
      { [bob]: { dx: 1, dy: 2 } },
    ],
  ])('load %s', (_case, entries, expected) => {
    const pairs = Array.isArray(expected) ? expected : Object.entries(expected);
    expect(loadMarkerOffsets(storageWith(entries))).toEqual(new Map(pairs));
  });

  it('load from a storage that throws on every read as nothing', () => {
    const failing = {
      get length(): number {
        throw new Error('SecurityError');
      },
      key: () => {
        throw new Error('SecurityError');
      },
      getItem: () => {
        throw new Error('SecurityError');
      },
    };
    expect(loadMarkerOffsets(failing).size).toBe(0);
    expect(loadMarkerOffsets(undefined).size).toBe(0);
  });

  it('store one v2 key per marker and survive a full storage', () => {
    const storage = storageWith({});
    storeMarkerOffset(storage, bob, { dx: 12.5, dy: -3 });
    expect(storage.entries.get(MARKER_POSITION_PREFIX + bob)).toBe('{"dx":12.5,"dy":-3}');
    expect(Object.fromEntries(loadMarkerOffsets(storage))).toEqual({ [bob]: { dx: 12.5, dy: -3 } });
    const full = {
      setItem: () => {
        throw new Error('QuotaExceededError');
      },
    };
    expect(() => storeMarkerOffset(full, bob, { dx: 1, dy: 1 })).not.toThrow();
  });
});
