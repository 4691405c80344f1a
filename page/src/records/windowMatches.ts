// Readers of GET /window-matches. A reader answers null when the answer must count as a failed poll;
// optional members fall back to the readings the HUD expects.
import { isJsonObject, isSafeInteger, isText, safeIntegerOrZero, type JsonObject } from './json';

export interface MatchedWindow {
  handle: number;
  title: string;
  executable: string;
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface WindowMatch {
  window: MatchedWindow;
  /** The room as sent; a value that is not one of ours simply gets no overlay. */
  room: string | null;
  tableIdentifier: string;
  /** The table object as received; the overlay view reads the rest with readMatchedTable. */
  table: JsonObject;
}

export interface WindowMatches {
  revision: number;
  matches: WindowMatch[];
}

export type PlayerId = string | number;

export interface StatisticMetric {
  raw: unknown;
  isDefined: unknown;
  numerator: unknown;
  denominator: unknown;
}

export interface ProfileConsultation {
  handsPlayed: number | null;
  isReliable: boolean;
  metrics: ReadonlyMap<string, StatisticMetric>;
}

export interface KeyAction {
  actionId: PlayerId;
  label: string;
  occurrences: number;
}

export interface PlayerProfile {
  /** The profile as received; the classification reads its service keys directly. */
  source: JsonObject;
  preflopCategory: string | null;
  postflopCategory: string | null;
  profileConfidence: number | null;
  /** Flat map of "{id}_raw" and "{id}_is_defined" members, as received. */
  stats: JsonObject;
  keyActionSubtags: string[];
  consultation: ProfileConsultation | null;
  topKeyActions: KeyAction[];
}

export interface ManualNote {
  text: string;
  revision: number;
  updatedAt: string | null;
}

export interface TablePlayer {
  playerId: PlayerId;
  name: string;
  seat: number | null;
  hands: number;
  profile: PlayerProfile | null;
  manualNote: ManualNote;
}

export interface MatchedTable {
  room: string | null;
  tableIdentifier: string;
  formatScope: string | null;
  heroSeat: number | null;
  seatCapacity: number | null;
  /** Never interpreted: compared in keys and echoed unchanged. */
  counterRevision: unknown;
  /** As received, for keys and echoes; see bundleRevisionOf for the comparable value. */
  bundleRevision: unknown;
  players: TablePlayer[];
}

export const EMPTY_NOTE: ManualNote = { text: '', revision: 0, updatedAt: null };

const isNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);
const isIdentifier = (value: unknown): value is PlayerId => isText(value) || isNumber(value);
const numberOrNull = (value: unknown): number | null => (isNumber(value) ? value : null);
const textOrNull = (value: unknown): string | null => (isText(value) ? value : null);

export function readWindowMatches(body: unknown): WindowMatches | null {
  if (!isJsonObject(body) || !Array.isArray(body.matches)) return null;
  const matches: WindowMatch[] = [];
  for (const entry of body.matches) {
    if (!isJsonObject(entry) || !isJsonObject(entry.window) || !isJsonObject(entry.table)) return null;
    // no window can be told by such a handle: it gets no overlay, and the rest of the answer still counts
    if (!isSafeInteger(entry.window.handle)) continue;
    const window = readMatchedWindow(entry.window);
    const tableIdentifier = entry.table.table_identifier;
    if (!window || !isText(tableIdentifier)) return null;
    matches.push({ window, room: textOrNull(entry.table.room), tableIdentifier, table: entry.table });
  }
  return { revision: safeIntegerOrZero(body.revision), matches };
}

function readMatchedWindow(source: JsonObject): MatchedWindow | null {
  const { handle, title, executable, left, top, width, height } = source;
  if (!isSafeInteger(handle) || !isText(title) || !isText(executable)) return null;
  if (!isNumber(left) || !isNumber(top) || !isNumber(width) || !isNumber(height)) return null;
  return { handle, title, executable, left, top, width, height };
}

/** The comparable bundle revision, or null when it is not a safe integer (the ordering test is skipped). */
export function bundleRevisionOf(table: MatchedTable): number | null {
  return isSafeInteger(table.bundleRevision) ? table.bundleRevision : null;
}

export function readMatchedTable(source: JsonObject): MatchedTable | null {
  const { table_identifier: tableIdentifier, players } = source;
  if (!isText(tableIdentifier) || !Array.isArray(players)) return null;
  const seated: TablePlayer[] = [];
  for (const entry of players) {
    const player = isJsonObject(entry) ? readTablePlayer(entry) : null;
    if (!player) return null;
    seated.push(player);
  }
  return {
    room: textOrNull(source.room),
    tableIdentifier,
    formatScope: textOrNull(source.format_scope),
    heroSeat: numberOrNull(source.hero_seat),
    seatCapacity: numberOrNull(source.seat_capacity),
    counterRevision: source.counter_revision,
    bundleRevision: source.bundle_revision,
    players: seated,
  };
}

function readTablePlayer(source: JsonObject): TablePlayer | null {
  const { player_id: playerId, name, hands } = source;
  if (!isIdentifier(playerId) || !isText(name) || !isNumber(hands)) return null;
  let manualNote = EMPTY_NOTE;
  if (source.manual_note !== undefined) {
    const note = readManualNote(source.manual_note);
    if (!note) return null;
    manualNote = note;
  }
  let profile: PlayerProfile | null = null;
  if (isJsonObject(source.profile)) {
    profile = readPlayerProfile(source.profile);
    if (!profile) return null;
  }
  return { playerId, name, seat: numberOrNull(source.seat), hands, profile, manualNote };
}

export function readManualNote(source: unknown): ManualNote | null {
  if (!isJsonObject(source)) return null;
  const { text, revision, updated_at: updatedAt } = source;
  if (!isText(text) || !isSafeInteger(revision) || revision < 0) return null;
  if (updatedAt !== null && !isText(updatedAt)) return null;
  return { text, revision, updatedAt };
}

function readPlayerProfile(source: JsonObject): PlayerProfile | null {
  const topKeyActions: KeyAction[] = [];
  if (Array.isArray(source.top_key_actions)) {
    for (const entry of source.top_key_actions) {
      const action = readKeyAction(entry);
      if (!action) return null;
      topKeyActions.push(action);
    }
  }
  return {
    source,
    preflopCategory: textOrNull(source.preflop_category),
    postflopCategory: textOrNull(source.postflop_category),
    profileConfidence: numberOrNull(source.profile_confidence),
    stats: isJsonObject(source.stats) ? source.stats : {},
    keyActionSubtags: Array.isArray(source.key_action_subtags)
      ? source.key_action_subtags.filter(isText)
      : [],
    consultation: isJsonObject(source.consultation) ? readConsultation(source.consultation) : null,
    topKeyActions,
  };
}

function readKeyAction(source: unknown): KeyAction | null {
  if (!isJsonObject(source)) return null;
  const { action_id: actionId, label, occurrences } = source;
  if (!isIdentifier(actionId) || !isText(label) || !isSafeInteger(occurrences)) return null;
  return { actionId, label, occurrences };
}

function readConsultation(source: JsonObject): ProfileConsultation {
  // a consultation without metrics shows every statistic as unavailable
  const metrics = new Map<string, StatisticMetric>();
  if (isJsonObject(source.metrics)) {
    for (const [id, metric] of Object.entries(source.metrics)) {
      if (!isJsonObject(metric)) continue;
      metrics.set(id, {
        raw: metric.raw,
        isDefined: metric.is_defined,
        numerator: metric.numerator,
        denominator: metric.denominator,
      });
    }
  }
  return {
    handsPlayed: numberOrNull(source.hands_played),
    isReliable: source.is_reliable === true,
    metrics,
  };
}
