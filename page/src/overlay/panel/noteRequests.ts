// The note endpoints of the tracking service, over an injected fetch so that every answer can be played.
import { readManualNote, type ManualNote, type PlayerId } from '../../records/windowMatches';
import { pathParameter, SERVICE_BASE } from '../../service';
import { NOTE_ERRORS } from './noteErrors';

export type Fetch = (url: string, init?: RequestInit) => Promise<Response>;

export type SaveOutcome =
  | { kind: 'stored'; note: ManualNote }
  | { kind: 'conflict' }
  | { kind: 'invalid' }
  | { kind: 'refused' }
  | { kind: 'failed'; message: string };

/** Throws for an id that no URL can carry: "." and ".." are path steps whatever their encoding. */
export function noteUrl(playerId: PlayerId): string {
  const segment = pathParameter(playerId);
  if (segment === '.' || segment === '..') throw new Error(NOTE_ERRORS.refused);
  return `${SERVICE_BASE}/players/${segment}/note`;
}

/** PUT of the note; never rejects: every way it can end is an outcome. */
export async function putNote(
  fetch: Fetch,
  playerId: PlayerId,
  text: string,
  expectedRevision: number,
): Promise<SaveOutcome> {
  let response: Response;
  try {
    response = await fetch(noteUrl(playerId), {
      method: 'PUT',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ text, expected_revision: expectedRevision }),
    });
  } catch (error) {
    return { kind: 'failed', message: messageOf(error) };
  }
  if (response.status === 409) return { kind: 'conflict' };
  if (response.status === 422) return { kind: 'invalid' };
  if (!response.ok) return { kind: 'refused' };
  // a success whose body is not a note cannot say what was stored: keep the draft rather than guess
  const note = readManualNote(await response.json().catch(() => null));
  return note ? { kind: 'stored', note } : { kind: 'refused' };
}

/** The current note, or null when it cannot be read. */
export async function getNote(fetch: Fetch, playerId: PlayerId): Promise<ManualNote | null> {
  try {
    const response = await fetch(noteUrl(playerId));
    return response.ok ? readManualNote(await response.json()) : null;
  } catch {
    return null;
  }
}

function messageOf(error: unknown): string {
  const message = error instanceof Error ? error.message : String(error);
  return message || NOTE_ERRORS.refused;
}
