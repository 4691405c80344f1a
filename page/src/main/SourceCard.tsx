import { badgeOf, detailOf, offeredCandidates, type RoomSource } from './sources';
import type { RoomEntry } from './rooms';

interface SourceCardProps {
  room: RoomEntry;
  source: RoomSource | undefined;
  folderText: string | null;
  saving: boolean;
  calibrated: boolean;
  onFolderText: (text: string) => void;
  onSave: () => void;
  onCalibrated: (confirmed: boolean) => void;
}

export function SourceCard(props: SourceCardProps) {
  const { room, source, folderText } = props;
  const { name } = room;
  const badge = badgeOf(source);
  const inputId = `${room.key}-path`;
  return (
    <section class="source-card" aria-label={name}>
      <div class="source-heading">
        <h2>{name}</h2>
        <span class={`source-badge ${badge.className}`}>{badge.text}</span>
      </div>
      <p class="source-detail">{detailOf(source)}</p>
      <label for={inputId}>Dossier des mains</label>
      <div class="source-edit">
        <input
          id={inputId}
          type="text"
          value={folderText ?? ''}
          placeholder={`Chemin du dossier ${name}`}
          spellcheck={false}
          onInput={(event) => props.onFolderText(event.currentTarget.value)}
        />
        <button type="button" disabled={props.saving} onClick={props.onSave}>
          Enregistrer
        </button>
      </div>
      {source && source.candidates.length > 0 && (
        <div class="candidates">
          <span>Dossiers détectés</span>
          {offeredCandidates(source.candidates, folderText).map((candidate) => (
            <button
              key={candidate}
              type="button"
              title={candidate}
              onClick={() => props.onFolderText(candidate)}
            >
              {candidate}
            </button>
          ))}
        </div>
      )}
      {room.historyHelp && <p class="help-text">{room.historyHelp}</p>}
      <label class="alignment-choice">
        <input
          type="checkbox"
          checked={props.calibrated}
          onChange={(event) => props.onCalibrated(event.currentTarget.checked)}
        />
        Mon siège apparaît en bas des tables {name} (siège préféré activé)
      </label>
    </section>
  );
}
