import { STATISTICS } from './catalogue';

export const FAVORITE_STATISTICS_KEY = 'hud-stat-favorites-v1';
export const FAVORITE_STATISTICS_EVENT = 'hud:favorite-statistics-changed';
export const DEFAULT_FAVORITE_STATISTICS: readonly string[] = STATISTICS.slice(0, 5).map(({ id }) => id);

/** Catalogue ids only, in catalogue order, each once; nothing usable gives the defaults. */
export function normalizeFavoriteStatistics(value: unknown): string[] {
  if (!Array.isArray(value)) return [...DEFAULT_FAVORITE_STATISTICS];
  const chosen = new Set(value.filter((element): element is string => typeof element === 'string'));
  const list = STATISTICS.filter(({ id }) => chosen.has(id)).map(({ id }) => id);
  return list.length > 0 ? list : [...DEFAULT_FAVORITE_STATISTICS];
}

export function readFavoriteStatistics(storage: Pick<Storage, 'getItem'> | undefined): string[] {
  try {
    const text = storage?.getItem(FAVORITE_STATISTICS_KEY);
    return normalizeFavoriteStatistics(text ? JSON.parse(text) : undefined);
  } catch {
    return [...DEFAULT_FAVORITE_STATISTICS];
  }
}

/** Stores the normalised list; false when the storage refused it. */
export function writeFavoriteStatistics(
  storage: Pick<Storage, 'setItem'> | undefined,
  list: unknown,
): boolean {
  try {
    if (!storage) return false;
    storage.setItem(FAVORITE_STATISTICS_KEY, JSON.stringify(normalizeFavoriteStatistics(list)));
    return true;
  } catch {
    return false;
  }
}

/** The list after ticking or unticking one statistic. */
export function toggleFavoriteStatistic(list: readonly string[], id: string, ticked: boolean): string[] {
  const next = ticked ? [...list, id] : list.filter((element) => element !== id);
  return normalizeFavoriteStatistics(next);
}
