import { useEffect, useRef } from 'preact/hooks';
import { findPostflopCategory, findPreflopCategory } from '../../classification/categories';
import type { TablePlayer } from '../../records/windowMatches';
import { STATISTICS } from '../../statistics/catalogue';
import { describeStatistic } from '../../statistics/describeStatistic';
import type { PanelPage } from '../consultationMemory';
import { codePointCount } from './noteStore';
import './playerPanel.css';

export interface PlayerPanelProps {
  /** The consulted player, its manual note already the effective one. */
  player: TablePlayer;
  favorites: readonly string[];
  page: PanelPage;
  onPageChange: (page: PanelPage) => void;
  editing: boolean;
  draft: string;
  dirty: boolean;
  saving: boolean;
  error: string;
  onEdit: () => void;
  onDraftChange: (text: string) => void;
  onCancel: () => void;
  onSave: () => void;
}

const SUBTAG_LABELS: ReadonlyMap<string, string> = new Map([
  ['limptrap', 'Limp trap'],
  ['cs_preflop', 'Calling station préflop'],
  ['calling_station', 'Calling station'],
  ['gambler', 'Gambler'],
  ['petit_bluffeur', 'Petit bluffeur'],
  ['thinvalue', 'Thin value'],
]);

const KEY_ACTIONS_SHOWN = 5;

const plural = (count: number, one: string, many: string) => `${count} ${count === 1 ? one : many}`;

export function PlayerPanel(props: PlayerPanelProps) {
  const { player, page, onPageChange } = props;
  const consultation = player.profile?.consultation ?? null;
  const limitedSample = consultation !== null && !consultation.isReliable;
  const onStats = page === 'stats';
  return (
    <section class="hud-hover-panel" aria-label={`Historique de ${player.name}`}>
      <header class="hud-hover-header">
        <strong class="hud-hover-name">{player.name}</strong>
        <span class="hud-hover-scope">Historique uniquement</span>
      </header>
      <div class="hud-hover-navigation">
        <strong class="hud-hover-title">{onStats ? 'Statistiques' : 'Actions clés et note'}</strong>
        <button
          type="button"
          class="hud-hover-page-button"
          aria-label={onStats ? 'Voir les actions clés et la note' : 'Revenir aux statistiques'}
          onClick={() => onPageChange(onStats ? 'actions' : 'stats')}
        >
          {onStats ? '→' : '←'}
        </button>
      </div>
      {onStats ? (
        <StatisticsPage player={player} favorites={props.favorites} limitedSample={limitedSample} />
      ) : (
        <ActionsPage {...props} limitedSample={limitedSample} />
      )}
      <footer class="hud-hover-footer">
        {plural(consultation?.handsPlayed ?? player.hands, 'main historique', 'mains historiques')}
      </footer>
    </section>
  );
}

function StatisticsPage({
  player,
  favorites,
  limitedSample,
}: {
  player: TablePlayer;
  favorites: readonly string[];
  limitedSample: boolean;
}) {
  const { profile } = player;
  const subtags = (profile?.keyActionSubtags ?? []).filter((subtag) => SUBTAG_LABELS.has(subtag));
  const chosen = new Set(favorites);
  return (
    <>
      <div class="hud-hover-categories">
        <span class="hud-chip">
          {findPreflopCategory(profile?.preflopCategory)?.label ?? 'Préflop indéterminé'}
        </span>
        <span class="hud-chip">
          {findPostflopCategory(profile?.postflopCategory)?.label ?? 'Postflop indéterminé'}
        </span>
      </div>
      {subtags.length > 0 && (
        <div class="hud-hover-tags">
          {subtags.map((subtag, index) => (
            <span class="hud-chip" key={`${index}-${subtag}`}>
              {SUBTAG_LABELS.get(subtag)}
            </span>
          ))}
        </div>
      )}
      {!profile && <p class="hud-hover-note">Profil indisponible</p>}
      {limitedSample && <p class="hud-hover-note">Échantillon limité · valeurs brutes observées</p>}
      <div class="hud-hover-stats">
        {STATISTICS.filter(({ id }) => chosen.has(id)).map((statistic) => {
          const { value, proof, reason } = describeStatistic(
            statistic.id,
            profile?.consultation?.metrics.get(statistic.id),
          );
          const label = `${statistic.label} : ${value}. ${statistic.fractionDescription}. ${proof}`;
          return (
            <div
              class="hud-stat"
              role="group"
              key={statistic.id}
              aria-label={reason ? `${label}. ${reason}` : label}
            >
              <span class="hud-stat-label">{statistic.label}</span>
              <strong class="hud-stat-value">{value}</strong>
              <small class="hud-stat-proof">{proof}</small>
              {reason && <small class="hud-stat-reason">{reason}</small>}
            </div>
          );
        })}
      </div>
    </>
  );
}

function ActionsPage(props: PlayerPanelProps & { limitedSample: boolean }) {
  const { player, editing, dirty, error } = props;
  const actions = (player.profile?.topKeyActions ?? []).slice(0, KEY_ACTIONS_SHOWN);
  const text = player.manualNote.text;
  return (
    <>
      <h3>Actions clés historiques</h3>
      {props.limitedSample && <p class="hud-hover-note">Échantillon limité · observations historiques</p>}
      {actions.length > 0 ? (
        <ul class="hud-key-actions">
          {actions.map((action, index) => (
            <li key={`${index}-${action.actionId}`}>
              <span class="hud-key-action-label">{action.label}</span>
              <strong class="hud-key-action-count">{plural(action.occurrences, 'main', 'mains')}</strong>
            </li>
          ))}
        </ul>
      ) : (
        <p class="hud-hover-empty">Aucune action clé historique</p>
      )}
      <h3>Note manuelle</h3>
      {editing ? (
        <NoteEditor {...props} />
      ) : (
        <div class="hud-note-read">
          <p class="hud-note-text">{text === '' ? 'Aucune note manuelle' : text}</p>
          {dirty && <p class="hud-note-draft">Brouillon non enregistré</p>}
          {error && (
            <p class="hud-note-error" role="alert">
              {error}
            </p>
          )}
          <button type="button" onClick={props.onEdit}>
            {text === '' ? 'Ajouter une note' : 'Modifier'}
          </button>
        </div>
      )}
    </>
  );
}

function NoteEditor({
  player,
  draft,
  dirty,
  saving,
  error,
  onDraftChange,
  onSave,
  onCancel,
}: PlayerPanelProps) {
  const area = useRef<HTMLTextAreaElement>(null);
  useEffect(() => area.current?.focus(), []);
  return (
    <div class="hud-note-editor">
      <textarea
        ref={area}
        rows={5}
        aria-label={`Note manuelle de ${player.name}`}
        value={draft}
        disabled={saving}
        onInput={(event) => onDraftChange(event.currentTarget.value)}
      />
      <p class="hud-note-counter">{codePointCount(draft)}/2 000 caractères</p>
      {dirty && <p class="hud-note-draft">Brouillon non enregistré</p>}
      {error && (
        <p class="hud-note-error" role="alert">
          {error}
        </p>
      )}
      <div class="hud-note-controls">
        <button type="button" disabled={saving} onClick={onSave}>
          Enregistrer
        </button>
        <button type="button" disabled={saving} onClick={onCancel}>
          Annuler
        </button>
      </div>
    </div>
  );
}
