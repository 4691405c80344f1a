import type { ComponentChildren } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { ProfileLexicon } from '../classification/ProfileLexicon';
import { pathParameter, putJson, SERVICE_BASE } from '../service';
import { emit, isInShell } from '../shell';
import {
  FAVORITE_STATISTICS_EVENT,
  readFavoriteStatistics,
  toggleFavoriteStatistic,
  writeFavoriteStatistics,
} from '../statistics/favorites';
import { pageStorage } from '../storage';
import { readCalibration, writeCalibration } from './calibration';
import { FavoriteStatistics } from './FavoriteStatistics';
import { checkHealth } from './healthCheck';
import { HistoryImportNotice } from './HistoryImportNotice';
import { shellOverlayDeps, startOverlayManager } from './overlayManager';
import { startPoller } from './poller';
import { perRoom, ROOMS, type PerRoom, type Room } from './rooms';
import { SourceCard } from './SourceCard';
import { fillFolderTexts, folderToSave, readRoomSource, type SourcesState } from './sources';
import { DetectedTables } from './tables/DetectedTables';
import { LOADING_VIEW, TableManagementStore, type TableManagementView } from './tables/TableManagementStore';
import { useOverlayManager } from './useOverlayManager';

const HEALTH_PERIOD_MS = 2000;
const TABLES_PERIOD_MS = 2000;

interface MainViewProps {
  /** The update panel container, when the shell reported a running version. */
  updates: ComponentChildren;
}

export function MainView({ updates }: MainViewProps) {
  const [statusText, setStatusText] = useState('Vérification en cours');
  const [sources, setSources] = useState<SourcesState | null>(null);
  const [folderTexts, setFolderTexts] = useState<PerRoom<string | null>>(() => perRoom(() => null));
  const [savingRoom, setSavingRoom] = useState<Room | null>(null);
  const [saveMessage, setSaveMessage] = useState('');
  const [favorites, setFavorites] = useState(() => readFavoriteStatistics(pageStorage()));
  const [calibration, setCalibration] = useState(() => readCalibration(pageStorage()));
  const [overlayAlert, setOverlayAlert] = useState('');
  const [tablesView, setTablesView] = useState<TableManagementView>(LOADING_VIEW);
  const tablesStore = useRef<TableManagementStore | null>(null);
  const shown = useRef(true);

  useEffect(() => {
    const store = new TableManagementStore(SERVICE_BASE, (url, init) => fetch(url, init), setTablesView);
    tablesStore.current = store;
    const stop = startPoller(() => store.refresh(), TABLES_PERIOD_MS);
    return () => {
      stop();
      store.dispose();
    };
  }, []);

  useEffect(() => {
    shown.current = true;
    const stop = startPoller(async () => {
      const answer = await checkHealth();
      if (!shown.current) return;
      if (answer) {
        setStatusText('Service historique disponible');
        setSources(answer);
        setFolderTexts((texts) => fillFolderTexts(texts, answer));
      } else {
        setStatusText('Service HUD indisponible');
      }
    }, HEALTH_PERIOD_MS);
    return () => {
      shown.current = false;
      stop();
    };
  }, []);

  useOverlayManager(calibration, (enabled) =>
    isInShell() ? startOverlayManager(enabled, setOverlayAlert, shellOverlayDeps()) : undefined,
  );

  const saveFolder = async (room: Room, name: string) => {
    setSavingRoom(room);
    setSaveMessage('');
    let saved = false;
    try {
      const source = readRoomSource(
        await putJson(`/sources/${pathParameter(room)}`, { path: folderToSave(folderTexts[room]) }),
      );
      if (source && shown.current) {
        setSources((current) => (current ? { ...current, [room]: source } : current));
        saved = true;
      }
    } catch {
      saved = false;
    }
    if (!shown.current) return;
    setSaveMessage(saved ? `${name} : dossier enregistré` : `${name} : impossible d'enregistrer ce dossier`);
    setSavingRoom(null);
  };

  const toggleFavorite = (id: string, ticked: boolean) => {
    const next = toggleFavoriteStatistic(favorites, id, ticked);
    setFavorites(next);
    writeFavoriteStatistics(pageStorage(), next);
    if (isInShell()) emit(FAVORITE_STATISTICS_EVENT, next).catch(() => undefined);
  };

  const changeCalibration = (room: Room, confirmed: boolean) => {
    writeCalibration(pageStorage(), room, confirmed);
    setCalibration((flags) => ({ ...flags, [room]: confirmed }));
  };

  return (
    <main class="hud-shell">
      <section class="panel">
        <p class="eyebrow">Velarin</p>
        <h1>Historiques des rooms</h1>
        <p class="summary">
          Choisissez le dossier dans lequel chaque room enregistre vos mains terminées. Chaque source
          fonctionne séparément.
        </p>
        <p class="backend-status" role="status">
          {statusText}
        </p>
        <HistoryImportNotice importing={tablesView.importingHistory} />
        {updates}
        {overlayAlert && (
          <p class="hud-error" role="alert">
            {overlayAlert}
          </p>
        )}
        <div class="marker-controls">
          <strong>Position des repères</strong>
          <p>Maintenez la petite poignée d’un repère pour le déplacer.</p>
        </div>
        <FavoriteStatistics favorites={favorites} onToggle={toggleFavorite} />
        <div class="sources">
          {ROOMS.map((room) => (
            <SourceCard
              key={room.key}
              room={room}
              source={sources?.[room.key]}
              folderText={folderTexts[room.key]}
              saving={savingRoom === room.key}
              calibrated={calibration[room.key]}
              onFolderText={(text) => setFolderTexts((texts) => ({ ...texts, [room.key]: text }))}
              onSave={() => void saveFolder(room.key, room.name)}
              onCalibrated={(confirmed) => changeCalibration(room.key, confirmed)}
            />
          ))}
        </div>
        {saveMessage && (
          <p class="save-message" role="status">
            {saveMessage}
          </p>
        )}
        <ProfileLexicon />
        <DetectedTables
          view={tablesView}
          calibration={calibration}
          onToggle={(row) => tablesStore.current?.toggle(row)}
          onRetry={(row) => tablesStore.current?.retry(row)}
        />
      </section>
    </main>
  );
}
