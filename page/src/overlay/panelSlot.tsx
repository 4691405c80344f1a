// What the consulted marker's panel container shows, and the note editing it may hold.
import type { ComponentChildren } from 'preact';
import type { TablePlayer } from '../records/windowMatches';
import type { PanelPage } from './consultationMemory';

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

const PAGE_TITLES: Record<PanelPage, string> = { stats: 'Statistiques', actions: 'Actions clés et note' };

/** The panel's frame: the player's name and the two pages' navigation. */
export function usePanelSlot(): PanelSlot {
  return {
    render: ({ player, page, onPageChange }) => (
      <section class="hud-hover-panel" aria-label={`Historique de ${player.name}`}>
        <div class="hud-hover-navigation">
          <strong>{PAGE_TITLES[page]}</strong>
          {page === 'stats' ? (
            <button
              type="button"
              aria-label="Voir les actions clés et la note"
              onClick={() => onPageChange('actions')}
            >
              →
            </button>
          ) : (
            <button type="button" aria-label="Revenir aux statistiques" onClick={() => onPageChange('stats')}>
              ←
            </button>
          )}
        </div>
      </section>
    ),
    endNoteEditing: () => undefined,
  };
}
