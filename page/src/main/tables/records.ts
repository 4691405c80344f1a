// Records of GET /table-management and of the favourite routes, checked before the store uses them.
import { isCount, isJsonObject, type JsonObject } from '../../records/json';
import { isRoom, type Room } from '../rooms';

export interface HandFavorite {
  storage_hand_id: string;
  canonical_hand_id: string;
  is_favorite: boolean;
  generation: number;
  revision: number;
  updated_at: string | null;
}

/** The last confirmed hand of a table; fields this page does not read are carried along. */
export interface ManagedHand extends JsonObject {
  storage_hand_id: string;
  hand_id: string;
  hand_date: string | null;
  hero_cards: readonly [string, string] | null;
  favorite_status: 'known' | 'unavailable';
  favorite: HandFavorite | null;
}

export interface ManagedTable {
  room: Room;
  table_identifier: string;
  table_name: string;
  hand: ManagedHand | null;
}

export interface TableManagement {
  tables: ManagedTable[];
  historyImportInProgress: boolean;
}

export interface FavoriteAck {
  /** The state after the request. */
  favorite: HandFavorite;
  request_id: string;
  replayed: boolean;
  operation_revision: number;
}

export const tableKey = (table: { room: string; table_identifier: string }) =>
  `${table.room}:${table.table_identifier}`;

const ISO_DATE_TIME = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(:\d{2}(\.\d+)?)?(Z|[+-]\d{2}:\d{2})$/;

/** An ISO 8601 date-time text that names a real moment. */
export function isDateText(value: unknown): value is string {
  return typeof value === 'string' && ISO_DATE_TIME.test(value) && !Number.isNaN(Date.parse(value));
}

const CARD = /^[2-9TJQKA][cdhs]$/;

export function isHeroCards(value: unknown): value is readonly [string, string] {
  return (
    Array.isArray(value) &&
    value.length === 2 &&
    value.every((card) => typeof card === 'string' && CARD.test(card)) &&
    value[0] !== value[1]
  );
}

/** The favourite state of the hand stored under storageHandId, or null when the answer breaks a rule. */
export function readHandFavorite(value: unknown, storageHandId: string): HandFavorite | null {
  if (!isJsonObject(value)) return null;
  const { storage_hand_id, canonical_hand_id, is_favorite, generation, revision, updated_at } = value;
  if (storage_hand_id !== storageHandId) return null;
  if (typeof canonical_hand_id !== 'string' || canonical_hand_id === '') return null;
  if (typeof is_favorite !== 'boolean' || !isCount(generation) || !isCount(revision)) return null;
  // only a favourite never changed may lack a date
  const changedAt =
    updated_at === null && revision === 0 ? null : isDateText(updated_at) ? updated_at : undefined;
  if (changedAt === undefined) return null;
  return { storage_hand_id, canonical_hand_id, is_favorite, generation, revision, updated_at: changedAt };
}

/** An acknowledgement's own fields; whether it acknowledges a given write is the store's rule. */
export function readFavoriteAck(value: unknown, storageHandId: string): FavoriteAck | null {
  const favorite = readHandFavorite(value, storageHandId);
  if (!favorite || !isJsonObject(value)) return null;
  const { request_id, replayed, operation_revision } = value;
  if (typeof request_id !== 'string' || typeof replayed !== 'boolean' || !isCount(operation_revision))
    return null;
  return { favorite, request_id, replayed, operation_revision };
}

function readHand(value: unknown): ManagedHand | null {
  if (!isJsonObject(value)) return null;
  const { storage_hand_id, hand_id, hand_date, hero_cards, favorite_status, favorite } = value;
  if (typeof storage_hand_id !== 'string' || typeof hand_id !== 'string') return null;
  if (hand_date !== null && !isDateText(hand_date)) return null;
  if (hero_cards !== null && !isHeroCards(hero_cards)) return null;
  if (favorite_status === 'unavailable') {
    return favorite === null
      ? { ...value, storage_hand_id, hand_id, hand_date, hero_cards, favorite_status, favorite }
      : null;
  }
  if (favorite_status !== 'known') return null;
  const known = readHandFavorite(favorite, storage_hand_id);
  return (
    known && { ...value, storage_hand_id, hand_id, hand_date, hero_cards, favorite_status, favorite: known }
  );
}

function readTable(value: unknown): ManagedTable | null {
  if (!isJsonObject(value)) return null;
  const { room, table_identifier, table_name, hand } = value;
  if (!isRoom(room)) return null;
  if (typeof table_identifier !== 'string' || table_identifier === '' || typeof table_name !== 'string')
    return null;
  if (hand === null) return { room, table_identifier, table_name, hand: null };
  const managed = readHand(hand);
  return managed && { room, table_identifier, table_name, hand: managed };
}

/**
 * The answer of GET /table-management, or null when any table breaks a rule (or comes twice):
 * one bad table refuses the whole answer.
 */
export function readTableManagement(body: unknown): TableManagement | null {
  if (!isJsonObject(body) || !Array.isArray(body.tables)) return null;
  const tables: ManagedTable[] = [];
  const seen = new Set<string>();
  for (const value of body.tables) {
    const table = readTable(value);
    if (!table || seen.has(tableKey(table))) return null;
    seen.add(tableKey(table));
    tables.push(table);
  }
  return { tables, historyImportInProgress: body.history_import_in_progress === true };
}
