// Marker offsets in local storage: one v2 key per marker, and the older v1 map, which is only read.
import { isJsonObject } from '../records/json';
import type { MarkerOffset } from './seatAnchor';

export const MARKER_POSITION_PREFIX = 'hud-marker-position-v2:';
export const LEGACY_MARKER_POSITIONS_KEY = 'hud-marker-positions-v1';

export function readMarkerOffset(value: unknown): MarkerOffset | null {
  if (!isJsonObject(value)) return null;
  const { dx, dy } = value;
  if (typeof dx !== 'number' || typeof dy !== 'number') return null;
  return Number.isFinite(dx) && Number.isFinite(dy) ? { dx, dy } : null;
}

type OffsetStorage = Pick<Storage, 'getItem' | 'key' | 'length'>;

/** The stored offsets by marker key; a v2 entry replaces the v1 one, and anything unreadable is skipped. */
export function loadMarkerOffsets(storage: OffsetStorage | undefined): Map<string, MarkerOffset> {
  const offsets = new Map<string, MarkerOffset>();
  if (!storage) return offsets;
  try {
    const legacy: unknown = JSON.parse(storage.getItem(LEGACY_MARKER_POSITIONS_KEY) ?? 'null');
    if (isJsonObject(legacy)) {
      for (const [key, value] of Object.entries(legacy)) {
        const offset = readMarkerOffset(value);
        if (offset) offsets.set(key, offset);
      }
    }
  } catch {
    // an unreadable older form is ignored
  }
  let count = 0;
  try {
    count = storage.length;
  } catch {
    return offsets;
  }
  for (let index = 0; index < count; index += 1) {
    try {
      const key = storage.key(index);
      if (key === null || !key.startsWith(MARKER_POSITION_PREFIX)) continue;
      const offset = readMarkerOffset(JSON.parse(storage.getItem(key) ?? 'null'));
      if (offset) offsets.set(key.slice(MARKER_POSITION_PREFIX.length), offset);
    } catch {
      // skip this key only
    }
  }
  return offsets;
}

export function storeMarkerOffset(
  storage: Pick<Storage, 'setItem'> | undefined,
  markerKey: string,
  offset: MarkerOffset,
): void {
  try {
    storage?.setItem(MARKER_POSITION_PREFIX + markerKey, JSON.stringify({ dx: offset.dx, dy: offset.dy }));
  } catch {
    // the offset stays in memory for this session
  }
}
