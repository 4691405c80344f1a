// How an overlay page reads one answer of GET /window-matches for its own poker window.
import { isSafeInteger } from '../records/json';
import { consultationContext, markerKey, observationKey } from '../records/keys';
import {
  readMatchedTable,
  readWindowMatches,
  type MatchedTable,
  type TablePlayer,
  type WindowMatch,
} from '../records/windowMatches';

/** The poker window handle in the page address; text that is not a decimal number matches no window. */
export function overlayHandle(search: string): number {
  const text = new URLSearchParams(search).get('overlay') ?? '';
  return /^\d+$/.test(text) ? Number(text) : Number.NaN;
}

/** One table state as the overlay shows it. */
export interface ShownTable {
  match: WindowMatch;
  table: MatchedTable;
}

export type PollOutcome =
  { accepted: false } | { accepted: true; revision: number; shown: ShownTable | null };

const DROPPED: PollOutcome = { accepted: false };

export function readOverlayAnswer(
  body: unknown,
  handle: number,
  lastRevision: number,
  current: ShownTable | null,
): PollOutcome {
  const answer = readWindowMatches(body);
  if (!answer || answer.revision < lastRevision) return DROPPED;
  const match = answer.matches.find((entry) => entry.window.handle === handle);
  if (!match) return { accepted: true, revision: answer.revision, shown: null };
  const table = readMatchedTable(match.table);
  if (!table) return DROPPED;
  if (current && isOlderBundle(current.table, table)) return DROPPED;
  return { accepted: true, revision: answer.revision, shown: { match, table } };
}

function isOlderBundle(shown: MatchedTable, next: MatchedTable): boolean {
  if (shown.room !== next.room || shown.tableIdentifier !== next.tableIdentifier) return false;
  const [before, after] = [shown.bundleRevision, next.bundleRevision];
  return isSafeInteger(before) && isSafeInteger(after) && after < before;
}

/**
 * Whether a newly accepted state is the one on screen already, to the last field, or nothing again:
 * drawing it again changes nothing.
 */
export function sameShownTable(current: ShownTable | null, next: ShownTable | null): boolean {
  if (current === null || next === null) return current === next;
  return JSON.stringify(current.match) === JSON.stringify(next.match);
}

export const playerMarkerKey = (table: MatchedTable, player: TablePlayer) =>
  markerKey(table.room, table.tableIdentifier, player.name);

export const playerContext = (table: MatchedTable, player: TablePlayer) =>
  consultationContext(playerMarkerKey(table, player), table.formatScope, player.playerId);

export const shownObservationKey = ({ table }: ShownTable) =>
  observationKey(table.room, table.tableIdentifier, table.counterRevision, table.bundleRevision);

/**
 * Whether the open panel and any drag must be given up for the new state. `forgotContext` is the
 * consultation memory's answer to the new state's contexts.
 */
export function mustAbandon(
  current: ShownTable | null,
  next: ShownTable | null,
  markers: { consulted: string | null; dragged: string | null },
  forgotContext: boolean,
): boolean {
  if (forgotContext || !next) return true;
  const keys = new Set(next.table.players.map((player) => playerMarkerKey(next.table, player)));
  if (markers.consulted !== null && !keys.has(markers.consulted)) return true;
  if (markers.dragged !== null && !keys.has(markers.dragged)) return true;
  if (!current) return false;
  const [before, after] = [current.table, next.table];
  return (
    before.room !== after.room ||
    before.tableIdentifier !== after.tableIdentifier ||
    before.formatScope !== after.formatScope
  );
}
