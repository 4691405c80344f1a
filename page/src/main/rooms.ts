export type Room = 'winamax' | 'pokerstars';

export const ROOMS: readonly { key: Room; name: string }[] = [
  { key: 'winamax', name: 'Winamax' },
  { key: 'pokerstars', name: 'PokerStars' },
];

export type PerRoom<T> = Record<Room, T>;
