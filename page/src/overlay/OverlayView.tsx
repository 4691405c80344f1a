import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { MarkerBadge } from '../classification/MarkerBadge';
import type { TablePlayer } from '../records/windowMatches';
import { getText, putJsonUnread } from '../service';
import { emit, invoke, isInShell, listen, type Unlisten } from '../shell';
import {
  FAVORITE_STATISTICS_EVENT,
  FAVORITE_STATISTICS_KEY,
  normalizeFavoriteStatistics,
  readFavoriteStatistics,
} from '../statistics/favorites';
import { pageStorage } from '../storage';
import { systemClock } from './clock';
import { CONSULTATION_SELECTED_EVENT } from './consultation';
import { OverlayController } from './OverlayController';
import { overlayHandle, playerContext, playerMarkerKey } from './overlayPoll';
import { documentScreen } from './overlayScreen';
import { usePanelSlot } from './panelSlot';
import { markerCentre, seatAnchor } from './seatAnchor';
import './overlay.css';

/** The HUD of one poker table: a marker per seated player; everything else lets the pointer through. */
export function OverlayView() {
  const [, setDrawCount] = useState(0);
  const [favorites, setFavorites] = useState(() => readFavoriteStatistics(pageStorage()));
  const controllerRef = useRef<OverlayController | null>(null);
  const slot = usePanelSlot(() => controllerRef.current?.consultation.consulted !== null);
  const slotRef = useRef(slot);
  slotRef.current = slot;
  const canvasRef = useRef<HTMLDivElement>(null);
  const inShell = isInShell();
  controllerRef.current ??= new OverlayController({
    handle: overlayHandle(window.location.search),
    fetchMatches: () => getText('/window-matches'),
    sendObservation: (body) => putJsonUnread('/render-observations', body),
    storage: pageStorage(),
    clock: systemClock,
    shell: inShell
      ? {
          setRegions: (rects) => invoke('set_overlay_regions', { rects }),
          emitSelection: (selection) => emit(CONSULTATION_SELECTED_EVENT, selection),
          cursorOnOverlay: () => invoke('overlay_at_cursor'),
        }
      : null,
    frames:
      typeof requestAnimationFrame === 'function'
        ? { request: (callback) => requestAnimationFrame(callback), cancel: (id) => cancelAnimationFrame(id) }
        : null,
    screen: documentScreen(
      () => canvasRef.current,
      () => controllerRef.current!.consultation,
    ),
    redraw: () => setDrawCount((count) => count + 1),
    endNoteEditing: () => slotRef.current.endNoteEditing(),
  });
  const controller: OverlayController = controllerRef.current;
  const { consultation } = controller;

  useLayoutEffect(() => controller.rendered());

  useEffect(() => {
    controller.start();
    const resized = () => controller.resized();
    window.addEventListener('resize', resized);
    const storage = pageStorage();
    const onStorage = (event: StorageEvent) => {
      if (event.key === FAVORITE_STATISTICS_KEY) setFavorites(readFavoriteStatistics(storage));
    };
    window.addEventListener('storage', onStorage);
    const unlisteners: Promise<Unlisten>[] = [];
    if (inShell) {
      unlisteners.push(
        listen(FAVORITE_STATISTICS_EVENT, (payload) => setFavorites(normalizeFavoriteStatistics(payload))),
        listen(CONSULTATION_SELECTED_EVENT, (payload) => consultation.receiveSelection(payload)),
      );
    }
    return () => {
      window.removeEventListener('resize', resized);
      window.removeEventListener('storage', onStorage);
      for (const unlisten of unlisteners) unlisten.then((stop) => stop()).catch(() => undefined);
      controller.stop();
    };
  }, []);

  const shown = controller.shown;
  if (!shown) return <div class="overlay-canvas" aria-hidden="true" ref={canvasRef} />;
  const { table } = shown;
  const dragging = controller.draggedMarker;
  return (
    <div class="overlay-canvas" ref={canvasRef}>
      {table.players.map((player: TablePlayer) => {
        const anchor = seatAnchor(player.seat, table.heroSeat, table.seatCapacity);
        if (!anchor) return null;
        const key = playerMarkerKey(table, player);
        const centre = markerCentre(anchor, controller.offsetOf(key));
        const consulted = consultation.consulted === key;
        const onBody = () =>
          consultation.consult(key, playerContext(table, player), player.playerId, dragging !== null);
        const onDragEnd = (event: PointerEvent) => controller.endDrag(event);
        return (
          <div
            key={key}
            class={consulted ? 'hud-marker is-consulted' : 'hud-marker'}
            style={{ left: `${centre.left}%`, top: `${centre.top}%` }}
            onPointerLeave={() => consultation.scheduleClose(key)}
          >
            <div class="hud-marker-body" onPointerEnter={onBody} onPointerMove={onBody}>
              <MarkerBadge player={player} formatScope={table.formatScope} />
            </div>
            <span
              class={dragging === key ? 'hud-marker-handle is-dragging' : 'hud-marker-handle'}
              role="button"
              aria-label={`Déplacer le repère de ${player.name}`}
              onPointerEnter={() => consultation.close(false)}
              onPointerDown={(event) => {
                if (controller.startDrag(key, event, event.currentTarget)) event.preventDefault();
              }}
              onPointerMove={(event) => controller.moveDrag(event)}
              onPointerUp={onDragEnd}
              onPointerCancel={onDragEnd}
              onLostPointerCapture={onDragEnd}
            >
              ⠿
            </span>
            {consulted && dragging === null && (
              <div class="hud-panel-position" onPointerEnter={() => consultation.cancelClose()}>
                {slot.render({
                  player,
                  favorites,
                  page: consultation.page,
                  onPageChange: (page) => consultation.changePage(page),
                })}
              </div>
            )}
          </div>
        );
      })}
    </div>
  );
}
