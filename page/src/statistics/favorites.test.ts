import { describe, expect, it } from 'vitest';
import {
  DEFAULT_FAVORITE_STATISTICS,
  FAVORITE_STATISTICS_KEY,
  normalizeFavoriteStatistics,
  readFavoriteStatistics,
  toggleFavoriteStatistic,
  writeFavoriteStatistics,
} from './favorites';

const defaults = ['vpip', 'pfr', 'three_bet', 'cbet_flop', 'fold_to_cbet_flop'];

function memoryStorage(initial?: string) {
  const items = new Map<string, string>(initial === undefined ? [] : [[FAVORITE_STATISTICS_KEY, initial]]);
  return {
    items,
    getItem: (key: string) => items.get(key) ?? null,
    setItem: (key: string, value: string) => void items.set(key, value),
  };
}

const refusing = {
  getItem: (): string | null => {
    throw new Error('storage disabled');
  },
  setItem: () => {
    throw new DOMException('full', 'QuotaExceededError');
  },
};

describe('favourite statistics', () => {
  it('defaults to the first five statistics of the catalogue', () => {
    expect(DEFAULT_FAVORITE_STATISTICS).toEqual(defaults);
  });

  it.each([
    [
      'keeps catalogue ids once, in catalogue order',
      ['bb_100', 'vpip', 'vpip', 'hero_pot'],
      ['vpip', 'bb_100'],
    ],
    ['drops what is not text', ['af', 3, null, { id: 'vpip' }], ['af']],
    ['falls back to the defaults for an empty list', [], defaults],
    ['falls back to the defaults for an object', {}, defaults],
    ['falls back to the defaults for a text', 'vpip', defaults],
  ])('normalisation %s', (_case, value, expected) => {
    expect(normalizeFavoriteStatistics(value)).toEqual(expected);
  });

  it.each([
    ['a stored list', '["bb_100","vpip","vpip","nope"]', ['vpip', 'bb_100']],
    ['an empty array', '[]', defaults],
    ['an empty object', '{}', defaults],
    ['text that is not JSON', '[vpip', defaults],
    ['empty text', '', defaults],
    ['no entry', undefined, defaults],
  ])('reads %s', (_case, stored, expected) => {
    expect(readFavoriteStatistics(memoryStorage(stored))).toEqual(expected);
  });

  it('reads the defaults from a storage that throws or is missing', () => {
    expect(readFavoriteStatistics(refusing)).toEqual(defaults);
    expect(readFavoriteStatistics(undefined)).toEqual(defaults);
  });

  it('writes the normalised JSON list and reports a refusal', () => {
    const storage = memoryStorage();
    expect(writeFavoriteStatistics(storage, ['wtsd', 'af', 'wtsd'])).toBe(true);
    expect(storage.items.get(FAVORITE_STATISTICS_KEY)).toBe('["wtsd","af"]');
    expect(writeFavoriteStatistics(refusing, ['af'])).toBe(false);
    expect(writeFavoriteStatistics(undefined, ['af'])).toBe(false);
  });

  it('toggles a statistic in catalogue order and restores the defaults after the last one', () => {
    expect(toggleFavoriteStatistic(['vpip', 'bb_100'], 'af', true)).toEqual(['vpip', 'af', 'bb_100']);
    expect(toggleFavoriteStatistic(['vpip', 'af'], 'vpip', false)).toEqual(['af']);
    expect(toggleFavoriteStatistic(['wtsd'], 'wtsd', false)).toEqual(defaults);
  });
});
