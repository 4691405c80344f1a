// Everything the overlay view does besides drawing: the poll of its own table, marker drags and their
// stored offsets, the hit regions sent to the shell and the render observations. Twelve or more overlays
// idle side by side, so nothing is redone whose result cannot change: an answer read before is not read
// again, an unchanged state is not redrawn, and the boxes are measured again only when something may
// have moved them.
import { startPoller } from '../main/poller';
import type { Clock } from './clock';
import { MarkerConsultation } from './consultation';
import type { ConsultationSelection } from './consultationMemory';
import { hitRectangles, type Box, type HitRect } from './hitRectangles';
import { loadMarkerOffsets, storeMarkerOffset } from './markerOffsets';
import {
  mustAbandon,
  playerContext,
  readOverlayAnswer,
  sameShownTable,
  shownObservationKey,
  type ShownTable,
} from './overlayPoll';
import { RegionSender } from './regionSender';
import {
  afterSecondFrame,
  renderObservationBody,
  utcText,
  type AnimationFrames,
  type ReceptionRecord,
} from './renderObservation';
import type { MarkerOffset } from './seatAnchor';

const POLL_PERIOD_MS = 500;
const LAYOUT_PERIOD_MS = 250;

export interface Viewport {
  /** The device pixel ratio to use (see pixelScale). */
  scale: unknown;
  /** The window's inner size in CSS pixels. */
  width: number;
  height: number;
}

/** The page as drawn, as the component measures it. */
export interface OverlayScreen {
  /** Boxes of the marker bodies, handles and open panel, in document order, window CSS pixels. */
  interactiveBoxes(): Box[];
  /** Puts the open panel, if any, beside its marker. */
  placePanel(): void;
  viewport(): Viewport;
  canvasSize(): { width: number; height: number };
}

/** The desktop shell's side of the overlay; absent outside the shell. */
export interface OverlayShellSide {
  setRegions(rects: HitRect[]): Promise<unknown>;
  emitSelection(selection: ConsultationSelection): Promise<void>;
  cursorOnOverlay(): Promise<unknown>;
}

type OffsetStorage = Pick<Storage, 'getItem' | 'key' | 'length' | 'setItem'>;

export interface OverlayControllerDeps {
  /** The poker window's handle from the page address. */
  handle: number;
  /** The text of GET /window-matches; rejects on a network failure or a status that is not a success. */
  fetchMatches: () => Promise<string>;
  sendObservation: (body: ReturnType<typeof renderObservationBody>) => Promise<void>;
  storage: OffsetStorage | undefined;
  clock: Clock;
  shell: OverlayShellSide | null;
  /** The web view's animation frames, when it offers them. */
  frames: AnimationFrames | null;
  screen: OverlayScreen;
  /** Asks the component to draw again; it calls rendered() once it has. */
  redraw: () => void;
  endNoteEditing: () => void;
}

/** What a drag reads of a pointer event. */
export interface DragPointer {
  button: number;
  pointerId: number;
  clientX: number;
  clientY: number;
}

export type CaptureTarget = Pick<
  Element,
  'setPointerCapture' | 'releasePointerCapture' | 'hasPointerCapture'
>;

interface DragState {
  key: string;
  pointerId: number;
  startX: number;
  startY: number;
  dx: number;
  dy: number;
  width: number;
  height: number;
  target: CaptureTarget;
}

const viewportText = ({ scale, width, height }: Viewport) => JSON.stringify([scale, width, height]);

export class OverlayController {
  readonly consultation: MarkerConsultation;
  private current: ShownTable | null = null;
  private revision = 0;
  private lastAnswerText: string | null = null;
  private offsets: ReadonlyMap<string, MarkerOffset>;
  private drag: DragState | null = null;
  private reception: ReceptionRecord | null = null;
  private observed: { key: string; cancel: () => void } | null = null;
  private readonly regions: RegionSender | null;
  /** A render, a resize or a refused list since the last measure: the next layout tick measures again. */
  private layoutDue = true;
  private measuredViewport = '';
  private readonly stoppers: (() => void)[] = [];
  private stopped = false;

  constructor(private readonly deps: OverlayControllerDeps) {
    const { shell } = deps;
    this.offsets = loadMarkerOffsets(deps.storage);
    this.regions = shell
      ? new RegionSender(
          (rects) => shell.setRegions(rects),
          () => (this.layoutDue = true),
        )
      : null;
    this.consultation = new MarkerConsultation({
      now: () => deps.clock.now(),
      redraw: () => deps.redraw(),
      endNoteEditing: () => deps.endNoteEditing(),
      shell: shell && {
        emitSelection: (selection) => shell.emitSelection(selection),
        cursorOnOverlay: () => shell.cursorOnOverlay(),
      },
    });
  }

  /** The table state on screen, or null for an empty canvas. */
  get shown(): ShownTable | null {
    return this.current;
  }

  get draggedMarker(): string | null {
    return this.drag?.key ?? null;
  }

  offsetOf(marker: string): MarkerOffset | undefined {
    return this.offsets.get(marker);
  }

  /** The first poll at once, then polls every 500 ms and the layout tick every 250 ms. */
  start(): void {
    const { clock } = this.deps;
    this.stoppers.push(
      startPoller(() => this.poll(), POLL_PERIOD_MS, clock),
      clock.every(LAYOUT_PERIOD_MS, () => this.layoutTick()),
    );
  }

  stop(): void {
    this.stopped = true;
    for (const stop of this.stoppers.splice(0)) stop();
    this.consultation.stop();
    this.dropDrag();
    this.observed?.cancel();
    this.observed = null;
    this.regions?.clear();
  }

  /** After every drawing of the view; the next layout tick measures once more, for late layout. */
  rendered(): void {
    if (this.stopped) return;
    this.relayout();
    this.layoutDue = true;
    this.observeShownState();
  }

  resized(): void {
    if (this.stopped) return;
    this.relayout();
    this.layoutDue = true;
  }

  /** Starts a drag on a marker's handle; answers whether it did, so that the caller cancels the default. */
  startDrag(marker: string, pointer: DragPointer, target: CaptureTarget): boolean {
    if (pointer.button !== 0 || this.drag || this.stopped) return false;
    const { width, height } = this.deps.screen.canvasSize();
    if (!(width > 0 && height > 0)) return false;
    const start = this.offsets.get(marker) ?? { dx: 0, dy: 0 };
    this.consultation.close(true);
    this.drag = {
      key: marker,
      pointerId: pointer.pointerId,
      startX: pointer.clientX,
      startY: pointer.clientY,
      dx: start.dx,
      dy: start.dy,
      width,
      height,
      target,
    };
    try {
      target.setPointerCapture(pointer.pointerId);
    } catch {
      // the drag still follows the pointer while it stays on the handle
    }
    this.deps.redraw();
    return true;
  }

  moveDrag(pointer: DragPointer): void {
    const drag = this.drag;
    if (!drag || pointer.pointerId !== drag.pointerId) return;
    const offset = {
      dx: drag.dx + ((pointer.clientX - drag.startX) / drag.width) * 100,
      dy: drag.dy + ((pointer.clientY - drag.startY) / drag.height) * 100,
    };
    this.offsets = new Map(this.offsets).set(drag.key, offset);
    this.deps.redraw();
  }

  /** Pointer up, cancel or lost capture: the drag ends and the offset is stored, moved or not. */
  endDrag(pointer: Pick<DragPointer, 'pointerId'>): void {
    const drag = this.drag;
    if (!drag || pointer.pointerId !== drag.pointerId) return;
    this.drag = null;
    releaseCapture(drag);
    storeMarkerOffset(
      this.deps.storage,
      drag.key,
      this.offsets.get(drag.key) ?? { dx: drag.dx, dy: drag.dy },
    );
    this.deps.redraw();
  }

  private async poll(): Promise<void> {
    const text = await this.deps.fetchMatches();
    // the same text read against the same state gives the same outcome, already applied
    if (this.stopped || text === this.lastAnswerText) return;
    this.lastAnswerText = text;
    this.accept(JSON.parse(text));
  }

  private accept(body: unknown): void {
    const outcome = readOverlayAnswer(body, this.deps.handle, this.revision, this.current);
    if (!outcome.accepted) return;
    this.revision = outcome.revision;
    const next = outcome.shown;
    if (sameShownTable(this.current, next)) return;
    if (next) {
      const key = shownObservationKey(next);
      if (this.reception?.key !== key) this.reception = { key, at: utcText(this.deps.clock.now()) };
    }
    const contexts = new Set(next?.table.players.map((player) => playerContext(next.table, player)));
    const forgot = this.consultation.memory.retainContexts(contexts);
    const markers = { consulted: this.consultation.consulted, dragged: this.draggedMarker };
    if (mustAbandon(this.current, next, markers, forgot)) {
      this.consultation.close(true);
      this.dropDrag();
    }
    this.current = next;
    this.deps.redraw();
  }

  /** Every 250 ms, but only when something may have moved the boxes, and always under an open panel. */
  private layoutTick(): void {
    const due =
      this.layoutDue ||
      this.consultation.consulted !== null ||
      viewportText(this.deps.screen.viewport()) !== this.measuredViewport;
    if (!due) return;
    this.layoutDue = false;
    this.relayout();
  }

  private relayout(): void {
    const { screen } = this.deps;
    screen.placePanel();
    const viewport = screen.viewport();
    this.measuredViewport = viewportText(viewport);
    this.regions?.update(
      hitRectangles(screen.interactiveBoxes(), viewport.scale, viewport.width, viewport.height),
    );
  }

  /** A drag given up: its offset stays in memory, nothing is stored. */
  private dropDrag(): void {
    const drag = this.drag;
    if (!drag) return;
    this.drag = null;
    releaseCapture(drag);
  }

  private observeShownState(): void {
    const shown = this.current;
    const key = shown ? shownObservationKey(shown) : null;
    if ((this.observed?.key ?? null) === key) return;
    this.observed?.cancel();
    this.observed = null;
    const { frames, clock } = this.deps;
    if (!shown || key === null || !this.deps.shell || !frames) return;
    const receivedAt = this.reception?.key === key ? this.reception.at : utcText(clock.now());
    const cancel = afterSecondFrame(frames, () => {
      const body = renderObservationBody(shown.match, receivedAt, utcText(clock.now()));
      this.deps.sendObservation(body).catch(() => undefined);
    });
    this.observed = { key, cancel };
  }
}

function releaseCapture({ target, pointerId }: DragState): void {
  try {
    if (target.hasPointerCapture(pointerId)) target.releasePointerCapture(pointerId);
  } catch {
    // the capture is already gone
  }
}
