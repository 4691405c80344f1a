// Records of GET /health, GET /sources and PUT /sources/{room}, and the texts the room cards derive from them.
import { isJsonObject, isText } from '../records/json';
import { ROOMS, perRoom, type PerRoom } from './rooms';

export interface RoomSource {
  path: string | null;
  status: string;
  detail: string | null;
  candidates: string[];
}

export type SourcesState = PerRoom<RoomSource>;

const isTextOrNull = (value: unknown): value is string | null => value === null || isText(value);

export function isOurServiceHealth(body: unknown): boolean {
  return isJsonObject(body) && body.service === 'hud_service' && body.scope === 'historical-only';
}

export function readRoomSource(body: unknown): RoomSource | null {
  if (!isJsonObject(body)) return null;
  const { path, status, detail = null, candidates } = body;
  if (!isTextOrNull(path) || !isText(status) || !isTextOrNull(detail)) return null;
  if (!Array.isArray(candidates) || !candidates.every(isText)) return null;
  return { path, status, detail, candidates };
}

const everyRoomRead = (state: PerRoom<RoomSource | null>): state is SourcesState =>
  ROOMS.every(({ key }) => state[key] !== null);

export function readSourcesState(body: unknown): SourcesState | null {
  if (!isJsonObject(body) || !isJsonObject(body.rooms)) return null;
  const rooms = body.rooms;
  const state = perRoom((room) => readRoomSource(rooms[room]));
  // one unreadable room refuses the whole answer
  return everyRoomRead(state) ? state : null;
}

export function badgeOf(source: RoomSource | undefined): { className: string; text: string } {
  const status = source?.status ?? 'missing';
  const text = status === 'ready' ? 'Dossier prêt' : status === 'error' ? 'À vérifier' : 'Dossier absent';
  return { className: status, text };
}

export function detailOf(source: RoomSource | undefined): string {
  return source?.detail || 'Recherche du dossier...';
}

/** Detected folders worth offering: those that differ from the folder text, at most four. */
export function offeredCandidates(candidates: readonly string[], folderText: string | null): string[] {
  return candidates.filter((candidate) => candidate !== folderText).slice(0, 4);
}

/** The folder sent on save: the text without surrounding blanks, or null when nothing is left. */
export function folderToSave(folderText: string | null): string | null {
  const trimmed = folderText?.trim() ?? '';
  return trimmed === '' ? null : trimmed;
}

/** Folder texts after a successful poll: a room still without text takes the configured folder. */
export function fillFolderTexts(
  texts: PerRoom<string | null>,
  sources: SourcesState,
): PerRoom<string | null> {
  const next = { ...texts };
  for (const { key } of ROOMS) next[key] ??= sources[key].path;
  return next;
}
