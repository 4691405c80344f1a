// The manual notes of one overlay page: drafts, errors, saves in flight, the notes last received and the
// editor that is open. Nothing is stored: it all ends with the page.
import { type ManualNote, type PlayerId, type TablePlayer } from '../../records/windowMatches';
import { EditingModeChain, type SendEditingMode } from './editingModeChain';
import { NOTE_ERRORS } from './noteErrors';
import { getNote, putNote, type Fetch } from './noteRequests';

export const NOTE_MAX_CODE_POINTS = 2000;

export interface NoteDraft {
  text: string;
  /** The revision the draft is based on, sent as the expected revision. */
  revision: number;
}

export interface NoteState {
  drafts: ReadonlyMap<string, NoteDraft>;
  errors: ReadonlyMap<string, string>;
  saving: ReadonlySet<string>;
  cache: ReadonlyMap<string, ManualNote>;
  edited: string | null;
}

/** What the panel shows of one player's note. */
export interface PanelNote {
  note: ManualNote;
  editing: boolean;
  draft: string;
  dirty: boolean;
  saving: boolean;
  error: string;
}

export interface NoteStoreOptions {
  fetch: Fetch;
  /** Null outside the shell. */
  sendEditingMode: SendEditingMode | null;
  /** Whether a marker is consulted; an editor opens only inside an open panel. */
  isConsulting: () => boolean;
}

/** Player ids are compared by value and type: 7 and "7" are two players. */
export const playerKey = (playerId: PlayerId): string => JSON.stringify(playerId);

export const codePointCount = (text: string): number => [...text].length;

/** The player's note, or the one saved from here when it is at least as recent. */
export function effectiveNote(
  player: Pick<TablePlayer, 'manualNote'>,
  cached: ManualNote | undefined,
): ManualNote {
  const base = player.manualNote;
  return cached && cached.revision >= base.revision ? cached : base;
}

const EMPTY_STATE: NoteState = {
  drafts: new Map(),
  errors: new Map(),
  saving: new Set(),
  cache: new Map(),
  edited: null,
};

function withEntry<V>(
  map: ReadonlyMap<string, V>,
  key: string,
  value: V | undefined,
): ReadonlyMap<string, V> {
  const next = new Map(map);
  if (value === undefined) next.delete(key);
  else next.set(key, value);
  return next;
}

function withMember(set: ReadonlySet<string>, key: string, present: boolean): ReadonlySet<string> {
  const next = new Set(set);
  if (present) next.add(key);
  else next.delete(key);
  return next;
}

export class NoteStore {
  private state = EMPTY_STATE;
  private readonly listeners = new Set<() => void>();
  private readonly chain: EditingModeChain;
  /** Raised whenever editing starts or ends, so that a late answer of the shell opens nothing. */
  private generation = 0;
  /** Editing mode was asked of the shell and not yet released. */
  private editingMode = false;

  constructor(private readonly options: NoteStoreOptions) {
    this.chain = new EditingModeChain(options.sendEditingMode);
  }

  getState(): NoteState {
    return this.state;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  effectiveNote(player: Pick<TablePlayer, 'playerId' | 'manualNote'>): ManualNote {
    return effectiveNote(player, this.state.cache.get(playerKey(player.playerId)));
  }

  panelNote(player: Pick<TablePlayer, 'playerId' | 'manualNote'>): PanelNote {
    const key = playerKey(player.playerId);
    const note = this.effectiveNote(player);
    const draft = this.state.drafts.get(key);
    return {
      note,
      editing: this.state.edited === key,
      draft: draft ? draft.text : note.text,
      dirty: draft !== undefined && draft.text !== note.text,
      saving: this.state.saving.has(key),
      error: this.state.errors.get(key) ?? '',
    };
  }

  async startEditing(player: Pick<TablePlayer, 'playerId' | 'manualNote'>): Promise<void> {
    const key = playerKey(player.playerId);
    const generation = ++this.generation;
    if (this.options.sendEditingMode) {
      this.editingMode = true;
      try {
        await this.chain.request(true);
      } catch {
        if (this.generation !== generation) return;
        this.releaseEditingMode();
        this.update({ errors: withEntry(this.state.errors, key, NOTE_ERRORS.editingRefused) });
        return;
      }
    }
    if (this.generation !== generation) return;
    if (!this.options.isConsulting()) {
      // the panel went away without ending the editing: give the keyboard back
      this.endEditing();
      return;
    }
    const { text, revision } = this.effectiveNote(player);
    // an existing draft is resumed as typed
    const drafts = this.state.drafts.has(key)
      ? this.state.drafts
      : withEntry(this.state.drafts, key, { text, revision });
    this.update({ edited: key, drafts, errors: withEntry(this.state.errors, key, undefined) });
  }

  changeDraft(playerId: PlayerId, text: string): void {
    const key = playerKey(playerId);
    const draft = this.state.drafts.get(key);
    if (!draft || this.state.saving.has(key)) return;
    this.update({
      drafts: withEntry(this.state.drafts, key, { text, revision: draft.revision }),
      errors: withEntry(this.state.errors, key, undefined),
    });
  }

  cancel(playerId: PlayerId): void {
    const key = playerKey(playerId);
    this.update({
      drafts: withEntry(this.state.drafts, key, undefined),
      errors: withEntry(this.state.errors, key, undefined),
    });
    this.endEditing();
  }

  async save(player: Pick<TablePlayer, 'playerId' | 'manualNote'>): Promise<void> {
    const key = playerKey(player.playerId);
    if (this.state.saving.has(key)) return;
    const { text, revision } = this.state.drafts.get(key) ?? this.effectiveNote(player);
    if (codePointCount(text) > NOTE_MAX_CODE_POINTS) {
      this.update({ errors: withEntry(this.state.errors, key, NOTE_ERRORS.tooLong) });
      return;
    }
    this.update({ saving: withMember(this.state.saving, key, true) });
    const outcome = await putNote(this.options.fetch, player.playerId, text, revision);

    if (outcome.kind === 'stored') {
      this.update({
        cache: withEntry(this.state.cache, key, outcome.note),
        drafts: withEntry(this.state.drafts, key, undefined),
        errors: withEntry(this.state.errors, key, undefined),
        saving: withMember(this.state.saving, key, false),
      });
      if (this.state.edited === key) this.endEditing();
      return;
    }
    if (outcome.kind === 'conflict') {
      const current = await getNote(this.options.fetch, player.playerId);
      if (current) {
        const draft = this.state.drafts.get(key);
        this.update({
          cache: withEntry(this.state.cache, key, current),
          // the typed text stays; the next save overwrites the note found on the service
          drafts: draft
            ? withEntry(this.state.drafts, key, { text: draft.text, revision: current.revision })
            : this.state.drafts,
        });
      }
    }
    const error =
      outcome.kind === 'conflict'
        ? NOTE_ERRORS.conflict
        : outcome.kind === 'invalid'
          ? NOTE_ERRORS.invalid
          : outcome.kind === 'refused'
            ? NOTE_ERRORS.refused
            : outcome.message;
    this.update({
      errors: withEntry(this.state.errors, key, error),
      saving: withMember(this.state.saving, key, false),
    });
  }

  /** Closes the editor and gives the keyboard back; drafts and errors stay. */
  endEditing(): void {
    this.generation += 1;
    this.releaseEditingMode();
    if (this.state.edited !== null) this.update({ edited: null });
  }

  private releaseEditingMode(): void {
    if (!this.editingMode) return;
    this.editingMode = false;
    this.chain.request(false).catch(() => undefined);
  }

  private update(change: Partial<NoteState>): void {
    this.state = { ...this.state, ...change };
    for (const listener of this.listeners) listener();
  }
}
