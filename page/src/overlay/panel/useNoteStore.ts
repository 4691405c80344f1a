import { useEffect, useRef, useState } from 'preact/hooks';
import type { TablePlayer } from '../../records/windowMatches';
import { invoke, isInShell } from '../../shell';
import { NoteStore } from './noteStore';
import type { PlayerPanelProps } from './PlayerPanel';

/** The note store of an overlay page, redrawing the caller on every change. */
export function useNoteStore(isConsulting: () => boolean): NoteStore {
  const store = useRef<NoteStore | null>(null);
  store.current ??= new NoteStore({
    fetch: (url, init) => fetch(url, init),
    sendEditingMode: isInShell() ? (editing) => invoke('set_overlay_editing', { editing }) : null,
    isConsulting,
  });
  const [, setChanges] = useState(0);
  useEffect(() => store.current!.subscribe(() => setChanges((count) => count + 1)), []);
  return store.current;
}

type NoteProps = Pick<
  PlayerPanelProps,
  | 'player'
  | 'editing'
  | 'draft'
  | 'dirty'
  | 'saving'
  | 'error'
  | 'onEdit'
  | 'onDraftChange'
  | 'onCancel'
  | 'onSave'
>;

/** The panel's note inputs for one player, its note replaced by the effective one. */
export function notePanelProps(store: NoteStore, player: TablePlayer): NoteProps {
  const { note, editing, draft, dirty, saving, error } = store.panelNote(player);
  const shown = { ...player, manualNote: note };
  return {
    player: shown,
    editing,
    draft,
    dirty,
    saving,
    error,
    onEdit: () => void store.startEditing(shown),
    onDraftChange: (text) => store.changeDraft(player.playerId, text),
    onCancel: () => store.cancel(player.playerId),
    onSave: () => void store.save(shown),
  };
}
