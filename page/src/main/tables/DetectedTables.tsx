import type { PerRoom } from '../rooms';
import { ROOMS } from '../rooms';
import { tableKey, type HandFavorite } from './records';
import type { TableManagementView, TableRow } from './TableManagementStore';
import './detectedTables.css';

interface DetectedTablesProps {
  view: TableManagementView;
  calibration: PerRoom<boolean>;
  onToggle: (row: TableRow) => void;
  onRetry: (row: TableRow) => void;
}

export function DetectedTables({ view, calibration, onToggle, onRetry }: DetectedTablesProps) {
  return (
    <section class="live-section" aria-label="Tables détectées">
      <h2>Tables détectées</h2>
      <TablesBody {...{ view, calibration, onToggle, onRetry }} />
    </section>
  );
}

function TablesBody({ view, calibration, onToggle, onRetry }: DetectedTablesProps) {
  if (view.loading) return <p class="source-detail">Recherche des tables associées…</p>;
  if (view.error) {
    return (
      <p class="hud-error" role="alert">
        Lecture des tables indisponible.
      </p>
    );
  }
  if (view.tables.length === 0) {
    return (
      <p class="source-detail">
        {view.importingHistory
          ? 'En attente de l’import des historiques…'
          : 'Aucune table associée détectée pour le moment.'}
      </p>
    );
  }
  return (
    <>
      {view.tables.map((row) => (
        <TableLine
          key={tableKey(row)}
          row={row}
          calibrated={calibration[row.room]}
          onToggle={onToggle}
          onRetry={onRetry}
        />
      ))}
    </>
  );
}

interface TableLineProps {
  row: TableRow;
  calibrated: boolean;
  onToggle: (row: TableRow) => void;
  onRetry: (row: TableRow) => void;
}

function TableLine({ row, calibrated, onToggle, onRetry }: TableLineProps) {
  const { hand, status, message } = row;
  const roomName = ROOMS.find(({ key }) => key === row.room)?.name;
  return (
    <div class="live-table">
      <div>
        <strong>
          {roomName} · {row.table_name || row.table_identifier}
        </strong>
        <span>{calibrated ? 'Fenêtre associée' : 'Alignement à confirmer'}</span>
        {hand ? (
          <>
            <span>Main {hand.hand_id}</span>
            <span class="management-cards">
              {hand.hero_cards
                ? `Cartes Hero : ${hand.hero_cards[0]} ${hand.hero_cards[1]}`
                : 'Cartes Hero inconnues'}
            </span>
            {hand.favorite ? (
              // a new epoch gets a new button
              <FavoriteButton
                key={row.epoch}
                favorite={hand.favorite}
                handId={hand.hand_id}
                busy={status === 'saving' || status === 'unavailable' || status === 'uncertain'}
                onClick={() => onToggle(row)}
              />
            ) : (
              <span>Favori indisponible</span>
            )}
            {status === 'saving' && <span>Enregistrement…</span>}
            {message && <span role="status">{message}</span>}
            {(status === 'uncertain' || status === 'unavailable') && (
              <button type="button" onClick={() => onRetry(row)}>
                Réessayer
              </button>
            )}
          </>
        ) : (
          <span>Aucune main confirmée</span>
        )}
      </div>
    </div>
  );
}

interface FavoriteButtonProps {
  favorite: HandFavorite;
  handId: string;
  busy: boolean;
  onClick: () => void;
}

function FavoriteButton({ favorite, handId, busy, onClick }: FavoriteButtonProps) {
  const action = favorite.is_favorite ? 'Retirer des favoris' : 'Ajouter aux favoris';
  // stays clickable while busy: the store ignores those clicks
  return (
    <button
      type="button"
      class="hand-favorite"
      aria-pressed={favorite.is_favorite}
      aria-label={`${action} · main ${handId}`}
      aria-disabled={busy ? 'true' : undefined}
      onClick={onClick}
    >
      <span aria-hidden="true">{favorite.is_favorite ? '★' : '☆'}</span> {action}
    </button>
  );
}
