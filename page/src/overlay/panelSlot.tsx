// What the consulted marker's panel container shows, and the note editing it may hold.
import type { ComponentChildren } from 'preact';
import type { TablePlayer } from '../records/windowMatches';
import type { PanelPage } from './consultationMemory';
import { PlayerPanel } from './panel/PlayerPanel';
import { notePanelProps, useNoteStore } from './panel/useNoteStore';

export interface PanelSlotProps {
  player: TablePlayer;
  favorites: readonly string[];
  page: PanelPage;
  onPageChange: (page: PanelPage) => void;
}

export interface PanelSlot {
  render: (props: PanelSlotProps) => ComponentChildren;
  /** Called whenever a panel closes, another marker is consulted or the panel turns back to "stats". */
  endNoteEditing: () => void;
}

/** The player panel with the note state of this overlay page. */
export function usePanelSlot(isConsulting: () => boolean): PanelSlot {
  const notes = useNoteStore(isConsulting);
  return {
    render: ({ player, favorites, page, onPageChange }) => (
      <PlayerPanel
        {...notePanelProps(notes, player)}
        favorites={favorites}
        page={page}
        onPageChange={onPageChange}
      />
    ),
    endNoteEditing: () => notes.endEditing(),
  };
}
