// Which marker's panel is open in one overlay page, and the rules that open and close it.
import type { PlayerId } from '../records/windowMatches';
import { ConsultationMemory, type ConsultationSelection, type PanelPage } from './consultationMemory';
import type { PanelPlacement } from './panelPlacement';

export const CONSULTATION_SELECTED_EVENT = 'hud-consultation-selected';
const CLOSE_DELAY_MS = 80;
const CURSOR_WATCH_MS = 100;

export interface ConsultationHooks {
  now: () => number;
  redraw: () => void;
  endNoteEditing: () => void;
  /** The shell's side, present only inside the shell. */
  shell: {
    emitSelection: (selection: ConsultationSelection) => Promise<void>;
    cursorOnOverlay: () => Promise<unknown>;
  } | null;
}

export class MarkerConsultation {
  consulted: string | null = null;
  page: PanelPage = 'stats';
  placement: PanelPlacement | null = null;
  readonly memory = new ConsultationMemory();
  private pendingClose: { timer: ReturnType<typeof setTimeout>; leftAt: number } | null = null;
  private cursorWatch: ReturnType<typeof setInterval> | null = null;

  constructor(private readonly hooks: ConsultationHooks) {}

  /** The pointer entered or moved over a marker body. */
  consult(marker: string, context: string, playerId: PlayerId, dragging: boolean): void {
    if (dragging) return;
    this.cancelClose();
    if (this.consulted === marker) return;
    this.hooks.endNoteEditing();
    const now = this.hooks.now();
    this.page = this.memory.open(context, playerId, now);
    this.hooks.shell?.emitSelection({ context, at: now }).catch(() => undefined);
    this.show(marker);
  }

  /** The pointer left a marker: its panel closes 80 ms later unless the pointer comes back. */
  scheduleClose(marker: string): void {
    if (this.consulted !== marker || this.pendingClose) return;
    this.pendingClose = {
      timer: setTimeout(() => this.close(false), CLOSE_DELAY_MS),
      leftAt: this.hooks.now(),
    };
  }

  cancelClose(): void {
    if (this.pendingClose) clearTimeout(this.pendingClose.timer);
    this.pendingClose = null;
  }

  close(forget: boolean): void {
    const leftAt = this.pendingClose?.leftAt ?? this.hooks.now();
    this.cancelClose();
    if (forget) this.memory.invalidate();
    else if (this.consulted !== null) this.memory.leave(leftAt);
    this.hooks.endNoteEditing();
    this.show(null);
  }

  changePage(page: PanelPage): void {
    if (page !== 'actions') this.hooks.endNoteEditing();
    this.memory.setPage(page);
    this.page = page;
    this.hooks.redraw();
  }

  /** A selection made in any overlay, this one included. */
  receiveSelection(payload: unknown): void {
    if (!this.memory.receive(payload)) return;
    this.close(true);
    this.page = 'stats';
  }

  stop(): void {
    this.close(true);
    this.stopCursorWatch();
  }

  private show(marker: string | null): void {
    const changed = marker !== this.consulted;
    this.placement = null;
    this.consulted = marker;
    if (changed) this.restartCursorWatch();
    this.hooks.redraw();
  }

  private restartCursorWatch(): void {
    this.stopCursorWatch();
    const shell = this.hooks.shell;
    const marker = this.consulted;
    if (!shell || marker === null) return;
    let asking = false;
    this.cursorWatch = setInterval(() => {
      if (asking) return;
      asking = true;
      shell
        .cursorOnOverlay()
        .then((onOverlay) => {
          if (onOverlay === false && this.consulted === marker) this.close(false);
        })
        .catch(() => undefined)
        .finally(() => {
          asking = false;
        });
    }, CURSOR_WATCH_MS);
  }

  private stopCursorWatch(): void {
    if (this.cursorWatch !== null) clearInterval(this.cursorWatch);
    this.cursorWatch = null;
  }
}
