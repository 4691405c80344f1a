// Whatever the user does and however the service answers, typed text is never lost and a save never
// leaves an outdated note in the cache.
import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import type { ManualNote, TablePlayer } from '../../records/windowMatches';
import { playerKey } from './noteStore';
import { NotePlay, notePlayer, noteRecord, serviceNote, settle } from './testing/notePlay';

type Answer = 'ok' | 'refused' | 'invalid' | 'drop' | 'drop after writing';

type Action =
  | { kind: 'edit'; player: number; shell: 'accepts' | 'refuses' | 'slow' }
  | { kind: 'type'; text: string }
  | { kind: 'save' }
  | { kind: 'cancel' }
  | { kind: 'close' }
  | { kind: 'shell'; accepts: boolean }
  | { kind: 'answer'; answer: Answer }
  | { kind: 'written elsewhere'; player: number }
  | { kind: 'table refreshed' };

const PLAYER_IDS = ['a/b', 7];

const weighted = (weight: number, arbitrary: fc.Arbitrary<Action>) => ({ weight, arbitrary });

// weighted so that most runs open the editor, type and save several times
const action: fc.Arbitrary<Action> = fc.oneof(
  weighted(
    2,
    fc.record({
      kind: fc.constant('edit' as const),
      player: fc.integer({ min: 0, max: 1 }),
      shell: fc.constantFrom(
        'accepts' as const,
        'accepts' as const,
        'accepts' as const,
        'refuses' as const,
        'slow' as const,
      ),
    }),
  ),
  weighted(
    4,
    fc.record({ kind: fc.constant('type' as const), text: fc.string({ maxLength: 6, unit: 'grapheme' }) }),
  ),
  weighted(3, fc.constant({ kind: 'save' as const })),
  weighted(1, fc.constant({ kind: 'cancel' as const })),
  weighted(1, fc.constant({ kind: 'close' as const })),
  weighted(
    1,
    fc.record({
      kind: fc.constant('shell' as const),
      accepts: fc.boolean(),
    }) as fc.Arbitrary<Action>,
  ),
  weighted(
    4,
    fc.record({
      kind: fc.constant('answer' as const),
      answer: fc.constantFrom<Answer>('ok', 'refused', 'invalid', 'drop', 'drop after writing'),
    }),
  ),
  weighted(
    1,
    fc.record({ kind: fc.constant('written elsewhere' as const), player: fc.integer({ min: 0, max: 1 }) }),
  ),
  weighted(1, fc.constant({ kind: 'table refreshed' as const })),
);

/** The tracking service as far as notes go: revisions, conflicts, and every text it ever stored. */
class NoteService {
  readonly notes = new Map<string, ManualNote>();
  readonly everStored = new Set<string>();
  private writes = 0;

  current(key: string): ManualNote {
    return this.notes.get(key) ?? noteRecord('', 0);
  }

  write(key: string, text: string): ManualNote {
    const note = noteRecord(text, this.current(key).revision + 1);
    this.notes.set(key, note);
    this.everStored.add(text);
    return note;
  }

  writeElsewhere(key: string): void {
    this.writes += 1;
    this.write(key, `ailleurs ${this.writes}`);
  }

  /** Runs the oldest request as the service would, then answers as the fault says; tells what a save stored. */
  answer(play: NotePlay, fault: Answer): { key: string; saved: ManualNote | null } {
    const request = play.waitingRequest!;
    const index = PLAYER_IDS.findIndex((id) => request.url.includes(`/players/${encodeURIComponent(id)}/`));
    const key = playerKey(PLAYER_IDS[index]);
    let saved: ManualNote | null = null;
    let status = 200;
    let body: unknown = serviceNote(this.current(key));
    if (fault === 'refused') status = 500;
    else if (fault === 'invalid') status = 422;
    if (request.method === 'PUT' && (fault === 'ok' || fault === 'drop after writing')) {
      const { text, expected_revision: expected } = request.body as {
        text: string;
        expected_revision: number;
      };
      if (expected !== this.current(key).revision) status = 409;
      else {
        saved = this.write(key, text);
        body = serviceNote(saved);
      }
    }
    play.answerService(fault.startsWith('drop') ? 'drop' : { status, body });
    return { key, saved: fault === 'ok' ? saved : null };
  }
}

async function run(actions: Action[]): Promise<void> {
  const play = new NotePlay();
  const service = new NoteService();
  const table: TablePlayer[] = PLAYER_IDS.map((id) => notePlayer(id, noteRecord('', 0)));
  const keys = PLAYER_IDS.map((id) => playerKey(id));
  const lastTyped = new Map<string, string>();
  const cachedRevision = new Map<string, number>();
  let typing = 0;
  let panelPlayer = 0;

  const check = () => {
    const state = play.store.getState();
    for (const key of keys) {
      const typed = lastTyped.get(key);
      if (typed !== undefined && state.drafts.get(key)?.text !== typed) {
        expect(service.everStored, `"${typed}" is neither a draft nor stored`).toContain(typed);
      }
      const cached = state.cache.get(key);
      if (cached) {
        expect(cached.revision).toBeGreaterThanOrEqual(cachedRevision.get(key) ?? 0);
        cachedRevision.set(key, cached.revision);
      }
    }
  };

  for (const step of actions) {
    const state = play.store.getState();
    const edited = state.edited;
    // the editor's controls exist only while it is open, and are disabled while its save runs
    const usable = edited !== null && !state.saving.has(edited);
    const editedPlayer = table.find((player) => playerKey(player.playerId) === edited);
    switch (step.kind) {
      case 'edit':
        if (!play.consulting || step.player !== panelPlayer) {
          // consulting a marker ends any editing first
          play.consulting = true;
          panelPlayer = step.player;
          play.store.endEditing();
        } else if (edited !== null) break; // "Modifier" is shown only in the reading view
        void play.store.startEditing(table[step.player]);
        // a shell that answers at once answers everything queued before too
        for (await settle(); step.shell !== 'slow' && play.pendingShell > 0; await settle()) {
          play.answerShell(step.shell === 'accepts');
        }
        break;
      case 'type':
        if (!usable || !editedPlayer) break;
        typing += 1;
        play.store.changeDraft(editedPlayer.playerId, `${step.text}#${typing}`);
        lastTyped.set(edited, `${step.text}#${typing}`);
        break;
      case 'save':
        if (usable && editedPlayer) void play.store.save(editedPlayer);
        break;
      case 'cancel':
        if (!usable || !editedPlayer) break;
        play.store.cancel(editedPlayer.playerId);
        lastTyped.delete(edited);
        break;
      case 'close':
        play.consulting = false;
        play.store.endEditing();
        break;
      case 'shell':
        if (play.pendingShell > 0) play.answerShell(step.accepts);
        break;
      case 'answer':
        if (play.waitingRequest) {
          const { key, saved } = service.answer(play, step.answer);
          await settle();
          // a successful save leaves exactly the stored note in the cache
          if (saved) expect(play.store.getState().cache.get(key)).toEqual(saved);
        }
        break;
      case 'written elsewhere':
        service.writeElsewhere(keys[step.player]);
        break;
      case 'table refreshed':
        for (const [index, player] of table.entries()) {
          table[index] = { ...player, manualNote: service.current(keys[index]) };
        }
        break;
    }
    await settle();
    check();
  }

  // let everything in flight end, then look again
  while (play.pendingShell > 0 || play.waitingRequest) {
    if (play.pendingShell > 0) play.answerShell(true);
    if (play.waitingRequest) service.answer(play, 'ok');
    await settle();
  }
  check();
  expect(play.store.getState().saving.size).toBe(0);
}

describe('notes under any sequence of actions and answers', () => {
  it('never lose the last typed text and never keep an outdated saved note', async () => {
    await fc.assert(
      fc.asyncProperty(fc.array(action, { minLength: 10, maxLength: 60 }), (actions) => run(actions)),
      { numRuns: 200 },
    );
  }, 60_000);
});
