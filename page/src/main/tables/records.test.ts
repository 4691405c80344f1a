import { describe, expect, it } from 'vitest';
import { readTableManagement } from './records';
import { hand, table } from './scriptedService';

const NICE = 'winamax:Nice 05:1';
const withHand = (changes: Record<string, unknown>) => ({
  tables: [table('Nice 05', { ...hand(NICE), ...changes })],
});
const withFavorite = (changes: Record<string, unknown>) =>
  withHand({ favorite: { ...hand(NICE).favorite, ...changes } });

describe('the table-management answer', () => {
  it.each([
    ['a table of another room', { tables: [{ ...table('Nice 05', null), room: 'partypoker' }] }],
    ['an empty table identifier', { tables: [table('', null)] }],
    ['a table name that is not a text', { tables: [{ ...table('Nice 05', null), table_name: null }] }],
    [
      'a table without its hand field',
      { tables: [{ room: 'winamax', table_identifier: 'a', table_name: 'a' }] },
    ],
    ['the same table twice', { tables: [table('Nice 05', null), table('Nice 05', hand(NICE))] }],
    ['the same card twice', withHand({ hero_cards: ['Ah', 'Ah'] })],
    ['one card', withHand({ hero_cards: ['Ah'] })],
    ['a ten written with two characters', withHand({ hero_cards: ['10h', 'Kd'] })],
    ['a suit in capitals', withHand({ hero_cards: ['AH', 'Kd'] })],
    ['a rank in small letters', withHand({ hero_cards: ['ah', 'Kd'] })],
    ['a hand date that is not a date', withHand({ hand_date: 'hier soir' })],
    ['a hand date without a time', withHand({ hand_date: '2026-12-12' })],
    ['a hand number that is not a text', withHand({ hand_id: 2871190404 })],
    ['an unknown favourite status', withHand({ favorite_status: 'pending' })],
    ['a known status without a favourite', withHand({ favorite: null })],
    ['an unavailable status with a favourite', withHand({ favorite_status: 'unavailable' })],
    ['a favourite of another hand', withFavorite({ storage_hand_id: 'winamax:Nice 05:2' })],
    ['an empty canonical id', withFavorite({ canonical_hand_id: '' })],
    ['a revision past 2^53 − 1', withFavorite({ revision: 2 ** 53 })],
    ['a negative generation', withFavorite({ generation: -1 })],
    ['a fractional revision', withFavorite({ revision: 1.5 })],
    ['a changed favourite without a date', withFavorite({ updated_at: null, revision: 3 })],
    ['a favourite state that is not a boolean', withFavorite({ is_favorite: 'true' })],
    ['tables that are not an array', { tables: {} }],
  ])('is refused as a whole for %s', (_name, body) => {
    expect(readTableManagement(body)).toBeNull();
  });

  it.each([
    ['no cards and no date', withHand({ hero_cards: null, hand_date: null })],
    ['a favourite never changed', withFavorite({ updated_at: null, revision: 0 })],
    ['a date with an offset', withFavorite({ updated_at: '2026-12-12T22:15:00+01:00' })],
    ['an unavailable favourite', withHand({ favorite_status: 'unavailable', favorite: null })],
    [
      'one table of each room with the same identifier',
      { tables: [table('A', null), { ...table('A', null), room: 'pokerstars' }] },
    ],
  ])('accepts %s', (_name, body) => {
    expect(readTableManagement(body)).not.toBeNull();
  });
});
