// The rooms the page knows, in display order; everything per room derives from this list.
export const ROOMS = [
  { key: 'winamax', name: 'Winamax', historyHelp: null },
  {
    key: 'pokerstars',
    name: 'PokerStars',
    historyHelp:
      'Dans PokerStars, activez l’enregistrement des historiques de mains si aucun fichier n’apparaît.',
  },
] as const satisfies readonly { key: string; name: string; historyHelp: string | null }[];

export type RoomEntry = (typeof ROOMS)[number];
export type Room = RoomEntry['key'];
export type PerRoom<T> = Record<Room, T>;

export function isRoom(value: unknown): value is Room {
  return ROOMS.some(({ key }) => key === value);
}

/** A record with every room of the list, each holding what valueOf gives for it. */
export function perRoom<T>(valueOf: (room: Room) => T): PerRoom<T> {
  return Object.fromEntries(ROOMS.map(({ key }) => [key, valueOf(key)])) as PerRoom<T>;
}
