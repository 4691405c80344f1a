import type { PlayerId } from '../records/windowMatches';

export type PanelPage = 'stats' | 'actions';

/** How long after leaving a player the panel still reopens on the page that was shown. */
const REMEMBERED_PAGE_MS = 3000;

/** Payload of the "hud-consultation-selected" event. */
export interface ConsultationSelection {
  context: string;
  at: number;
}

/** The context last consulted in one overlay, its page, and the latest selection seen across overlays. */
export class ConsultationMemory {
  key: string | null = null;
  identity: PlayerId | null = null;
  page: PanelPage = 'stats';
  leftAt: number | null = null;
  lastSelectionAt = -Infinity;

  open(key: string, identity: PlayerId, now: number): PanelPage {
    const remembered =
      key === this.key &&
      identity === this.identity &&
      (this.leftAt === null || (now - this.leftAt >= 0 && now - this.leftAt < REMEMBERED_PAGE_MS));
    if (!remembered) this.page = 'stats';
    this.key = key;
    this.identity = identity;
    this.leftAt = null;
    this.lastSelectionAt = Math.max(this.lastSelectionAt, now);
    return this.page;
  }

  setPage(page: PanelPage): void {
    this.page = page;
  }

  leave(now: number): void {
    if (this.key !== null && this.leftAt === null) this.leftAt = now;
  }

  invalidate(): void {
    this.key = null;
    this.identity = null;
    this.page = 'stats';
    this.leftAt = null;
  }

  /** Forgets the context when it is no longer among the given ones; answers whether it forgot. */
  retainContexts(contexts: ReadonlySet<string>): boolean {
    if (this.key === null || contexts.has(this.key)) return false;
    this.invalidate();
    return true;
  }

  /** A selection made here or in another overlay; answers whether this overlay must forget its own. */
  receive(payload: unknown): boolean {
    if (typeof payload !== 'object' || payload === null) return false;
    const { context, at } = payload as Record<string, unknown>;
    if (typeof context !== 'string' || typeof at !== 'number' || !Number.isFinite(at)) return false;
    if (at <= this.lastSelectionAt) return false;
    this.lastSelectionAt = at;
    if (context === this.key) return false;
    this.invalidate();
    return true;
  }
}
