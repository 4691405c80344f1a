import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { MarkerBadge } from '../classification/MarkerBadge';
import { startPoller } from '../main/poller';
import type { TablePlayer } from '../records/windowMatches';
import { getJson, putJsonUnread } from '../service';
import { emit, invoke, isInShell, listen, type Unlisten } from '../shell';
import {
  FAVORITE_STATISTICS_EVENT,
  FAVORITE_STATISTICS_KEY,
  normalizeFavoriteStatistics,
  readFavoriteStatistics,
} from '../statistics/favorites';
import { pageStorage } from '../storage';
import { wallClockNow } from './clock';
import { CONSULTATION_SELECTED_EVENT, MarkerConsultation } from './consultation';
import { hitRectangles, pixelScale } from './hitRectangles';
import { loadMarkerOffsets, storeMarkerOffset } from './markerOffsets';
import {
  mustAbandon,
  overlayHandle,
  playerContext,
  playerMarkerKey,
  readOverlayAnswer,
  sameShownTable,
  shownObservationKey,
  type ShownTable,
} from './overlayPoll';
import { panelMinimumHeight, placementGeometry, placePanel, previousPlacement } from './panelPlacement';
import { usePanelSlot } from './panelSlot';
import { RegionSender } from './regionSender';
import { afterSecondFrame, renderObservationBody, utcText, type ReceptionRecord } from './renderObservation';
import { markerCentre, seatAnchor, type MarkerOffset } from './seatAnchor';
import './overlay.css';

const POLL_PERIOD_MS = 500;
const LAYOUT_PERIOD_MS = 250;

interface DragState {
  key: string;
  pointerId: number;
  startX: number;
  startY: number;
  dx: number;
  dy: number;
  width: number;
  height: number;
  target: Element;
}

interface ViewState {
  shown: ShownTable | null;
  revision: number;
  offsets: ReadonlyMap<string, MarkerOffset>;
  drag: DragState | null;
  reception: ReceptionRecord | null;
  observed: { key: string; cancel: () => void } | null;
  stopped: boolean;
}

/** The HUD of one poker table: a marker per seated player; everything else lets the pointer through. */
export function OverlayView() {
  const [, setDrawCount] = useState(0);
  const redraw = () => setDrawCount((count) => count + 1);
  const [favorites, setFavorites] = useState(() => readFavoriteStatistics(pageStorage()));
  const slot = usePanelSlot(() => consultationRef.current?.consulted !== null);
  const slotRef = useRef(slot);
  slotRef.current = slot;
  const canvasRef = useRef<HTMLDivElement>(null);
  const inShell = isInShell();
  const view = useRef<ViewState>(null!);
  view.current ??= {
    shown: null,
    revision: 0,
    offsets: loadMarkerOffsets(pageStorage()),
    drag: null,
    reception: null,
    observed: null,
    stopped: false,
  };
  const consultationRef = useRef<MarkerConsultation>(null!);
  consultationRef.current ??= new MarkerConsultation({
    now: wallClockNow,
    redraw,
    endNoteEditing: () => slotRef.current.endNoteEditing(),
    shell: inShell
      ? {
          emitSelection: (selection) => emit(CONSULTATION_SELECTED_EVENT, selection),
          cursorOnOverlay: () => invoke('overlay_at_cursor'),
        }
      : null,
  });
  const regionsRef = useRef<RegionSender>(null!);
  regionsRef.current ??= new RegionSender((rects) => invoke('set_overlay_regions', { rects }));
  const state = view.current;
  const consultation = consultationRef.current;

  /** A drag given up: it keeps its offset in memory but stores nothing. */
  const dropDrag = () => {
    const drag = state.drag;
    if (!drag) return;
    state.drag = null;
    releaseCapture(drag);
  };

  const placePanelNow = () => {
    const key = consultation.consulted;
    const marker = canvasRef.current?.querySelector<HTMLElement>('.hud-marker.is-consulted');
    const body = marker?.querySelector('.hud-marker-body');
    const container = marker?.querySelector<HTMLElement>('.hud-panel-position');
    const panel = container?.querySelector<HTMLElement>('.hud-hover-panel');
    if (key === null || !marker || !body || !container || !panel) return;
    const markerBox = marker.getBoundingClientRect();
    const bodyBox = body.getBoundingClientRect();
    const previous = previousPlacement(consultation.placement, key);
    const geometry = placementGeometry(
      marker.style.left,
      marker.style.top,
      window.innerWidth,
      window.innerHeight,
      pixelScale(window.devicePixelRatio),
    );
    const height = panelMinimumHeight(previous, panel.getBoundingClientRect().height, window.innerHeight);
    panel.style.minHeight = `${height.applied}px`;
    const containerBox = container.getBoundingClientRect();
    const placement = placePanel({
      key,
      geometry,
      minimumHeight: height.minimumHeight,
      previous,
      body: bodyBox,
      width: containerBox.width,
      height: containerBox.height,
      innerWidth: window.innerWidth,
      innerHeight: window.innerHeight,
    });
    consultation.placement = placement;
    // the container is positioned inside the marker's border
    container.style.left = `${placement.left - markerBox.left - marker.clientLeft}px`;
    container.style.top = `${placement.top - markerBox.top - marker.clientTop}px`;
  };

  const sendRegions = () => {
    if (!inShell || state.stopped) return;
    const elements = canvasRef.current?.querySelectorAll(
      '.hud-marker-body, .hud-marker-handle, .hud-hover-panel',
    );
    const boxes = [...(elements ?? [])].map((element) => element.getBoundingClientRect());
    regionsRef.current.update(
      hitRectangles(boxes, pixelScale(window.devicePixelRatio), window.innerWidth, window.innerHeight),
    );
  };

  const observeShownState = () => {
    const shown = state.shown;
    const key = shown ? shownObservationKey(shown) : null;
    if ((state.observed?.key ?? null) === key) return;
    state.observed?.cancel();
    state.observed = null;
    if (!shown || key === null || !inShell || typeof requestAnimationFrame !== 'function') return;
    const receivedAt = state.reception?.key === key ? state.reception.at : utcText(wallClockNow());
    const cancel = afterSecondFrame(
      { request: (callback) => requestAnimationFrame(callback), cancel: (id) => cancelAnimationFrame(id) },
      () => {
        const body = renderObservationBody(shown.match, receivedAt, utcText(wallClockNow()));
        putJsonUnread('/render-observations', body).catch(() => undefined);
      },
    );
    state.observed = { key, cancel };
  };

  useLayoutEffect(() => {
    placePanelNow();
    sendRegions();
    observeShownState();
  });

  useEffect(() => {
    const handle = overlayHandle(window.location.search);
    const poll = async () => {
      const body = await getJson('/window-matches');
      if (state.stopped) return;
      const outcome = readOverlayAnswer(body, handle, state.revision, state.shown);
      if (!outcome.accepted) return;
      state.revision = outcome.revision;
      const next = outcome.shown;
      // every overlay polls twice a second: drawing an unchanged state again was most of their idle cost
      if (sameShownTable(state.shown, next)) return;
      if (next) {
        const key = shownObservationKey(next);
        if (state.reception?.key !== key) state.reception = { key, at: utcText(wallClockNow()) };
      }
      const contexts = new Set(next?.table.players.map((player) => playerContext(next.table, player)));
      const forgot = consultation.memory.retainContexts(contexts);
      const markers = { consulted: consultation.consulted, dragged: state.drag?.key ?? null };
      if (mustAbandon(state.shown, next, markers, forgot)) {
        consultation.close(true);
        dropDrag();
      }
      state.shown = next;
      redraw();
    };
    const stopPolling = startPoller(poll, POLL_PERIOD_MS);
    const relayout = () => {
      placePanelNow();
      sendRegions();
    };
    const layoutTimer = setInterval(relayout, LAYOUT_PERIOD_MS);
    window.addEventListener('resize', relayout);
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
      state.stopped = true;
      stopPolling();
      clearInterval(layoutTimer);
      window.removeEventListener('resize', relayout);
      window.removeEventListener('storage', onStorage);
      for (const unlisten of unlisteners) unlisten.then((stop) => stop()).catch(() => undefined);
      consultation.stop();
      dropDrag();
      state.observed?.cancel();
      state.observed = null;
      if (inShell) regionsRef.current.clear();
    };
  }, []);

  const startDrag = (key: string, event: PointerEvent) => {
    const canvas = canvasRef.current;
    if (event.button !== 0 || state.drag || !canvas) return;
    const { width, height } = canvas.getBoundingClientRect();
    if (!(width > 0 && height > 0)) return;
    const start = state.offsets.get(key) ?? { dx: 0, dy: 0 };
    consultation.close(true);
    const target = event.currentTarget as Element;
    state.drag = {
      key,
      pointerId: event.pointerId,
      startX: event.clientX,
      startY: event.clientY,
      dx: start.dx,
      dy: start.dy,
      width,
      height,
      target,
    };
    try {
      target.setPointerCapture(event.pointerId);
    } catch {
      // the drag still follows the pointer while it stays on the handle
    }
    event.preventDefault();
    redraw();
  };

  const moveDrag = (event: PointerEvent) => {
    const drag = state.drag;
    if (!drag || event.pointerId !== drag.pointerId) return;
    const offset = {
      dx: drag.dx + ((event.clientX - drag.startX) / drag.width) * 100,
      dy: drag.dy + ((event.clientY - drag.startY) / drag.height) * 100,
    };
    state.offsets = new Map(state.offsets).set(drag.key, offset);
    redraw();
  };

  const endDrag = (event: PointerEvent) => {
    const drag = state.drag;
    if (!drag || event.pointerId !== drag.pointerId) return;
    state.drag = null;
    releaseCapture(drag);
    // a drag that never moved still stores where the marker stands
    const offset = state.offsets.get(drag.key) ?? { dx: drag.dx, dy: drag.dy };
    storeMarkerOffset(pageStorage(), drag.key, offset);
    redraw();
  };

  const shown = state.shown;
  if (!shown) return <div class="overlay-canvas" aria-hidden="true" ref={canvasRef} />;
  const { table } = shown;
  return (
    <div class="overlay-canvas" ref={canvasRef}>
      {table.players.map((player: TablePlayer) => {
        const anchor = seatAnchor(player.seat, table.heroSeat, table.seatCapacity);
        if (!anchor) return null;
        const key = playerMarkerKey(table, player);
        const centre = markerCentre(anchor, state.offsets.get(key));
        const consulted = consultation.consulted === key;
        const dragged = state.drag?.key === key;
        const onBody = () =>
          consultation.consult(key, playerContext(table, player), player.playerId, state.drag !== null);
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
              class={dragged ? 'hud-marker-handle is-dragging' : 'hud-marker-handle'}
              role="button"
              aria-label={`Déplacer le repère de ${player.name}`}
              onPointerEnter={() => consultation.close(false)}
              onPointerDown={(event) => startDrag(key, event)}
              onPointerMove={moveDrag}
              onPointerUp={endDrag}
              onPointerCancel={endDrag}
              onLostPointerCapture={endDrag}
            >
              ⠿
            </span>
            {consulted && state.drag === null && (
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

function releaseCapture({ target, pointerId }: DragState): void {
  try {
    if (target.hasPointerCapture(pointerId)) target.releasePointerCapture(pointerId);
  } catch {
    // the capture is already gone
  }
}
