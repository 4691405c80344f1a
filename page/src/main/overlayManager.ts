// Keeps one overlay window per matched poker window of a confirmed room, placed over it every 500 ms.
import { windowIdentity } from '../records/keys';
import { readWindowMatches, type WindowMatch } from '../records/windowMatches';
import { getText, ServiceStatusError } from '../service';
import { closeWindow, invoke, setWindowPosition, setWindowSize, showWindow, windowLabels } from '../shell';
import { isRoom, type PerRoom } from './rooms';

const PASS_PERIOD_MS = 500;

/** The shell operations the manager uses; each rejects with the shell's text when refused. */
export interface OverlayShell {
  createTableOverlay: (args: {
    label: string;
    ownerHandle: number;
    ownerTitle: string;
    title: string;
  }) => Promise<unknown>;
  windowLabels: () => Promise<unknown>;
  setPosition: (label: string, x: number, y: number) => Promise<void>;
  setSize: (label: string, width: number, height: number) => Promise<void>;
  show: (label: string) => Promise<void>;
  close: (label: string) => Promise<void>;
}

export interface OverlayManagerDeps {
  /** The text of GET /window-matches; rejects on a network failure or a status that is not a success. */
  fetchMatches: () => Promise<string>;
  shell: OverlayShell;
}

interface Entry {
  label: string;
  identity: string;
}

interface KeptMatch {
  match: WindowMatch;
  identity: string;
}

/** What one answer text gives: the matches kept by handle with its revision, or why it failed. */
type Reading = { revision: number; kept: ReadonlyMap<number, KeptMatch> } | { failure: unknown };

export const overlayLabel = (handle: number) => `overlay-${handle}`;
export const overlayTitle = (tableIdentifier: string) => `Velarin — ${tableIdentifier}`;

/** A shell refusal is its own text; anything raised here reads "Error: …", as does the web view's own. */
function failureText(failure: unknown): string {
  if (failure instanceof ServiceStatusError) return String(new Error('Fenêtres indisponibles'));
  return typeof failure === 'string' ? failure : String(failure);
}

/** The pass ended early because the manager stopped; it reports nothing. */
class Stopped extends Error {}

/** Starts passes at once and every 500 ms; answers the stop function. */
export function startOverlayManager(
  enabled: Readonly<PerRoom<boolean>>,
  reportError: (text: string) => void,
  { fetchMatches, shell }: OverlayManagerDeps,
): () => void {
  const overlays = new Map<number, Entry>();
  let lastRevision = 0;
  // the answer changes rarely: the same text is not parsed and sorted again, though every pass still places
  let lastReading: { text: string; reading: Reading } | null = null;
  let inFlight = false;
  let stopped = false;

  const closeQuietly = (label: string) => shell.close(label).catch(() => undefined);
  const exists = async (label: string) => {
    const labels = await shell.windowLabels();
    return Array.isArray(labels) && labels.includes(label);
  };
  const place = async (label: string, { left, top, width, height }: WindowMatch['window']) => {
    await shell.setPosition(label, left, top);
    await shell.setSize(label, width, height);
  };

  const handleMatch = async (match: WindowMatch, identity: string) => {
    const { handle } = match.window;
    const label = overlayLabel(handle);
    if (overlays.has(handle)) {
      try {
        if (await exists(label)) {
          await place(label, match.window);
          return;
        }
      } catch {
        // re-created below
      }
      overlays.delete(handle);
      await closeQuietly(label);
    }
    await shell.createTableOverlay({
      label,
      ownerHandle: handle,
      ownerTitle: match.window.title,
      title: overlayTitle(match.tableIdentifier),
    });
    if (!(await exists(label))) throw new Error('Overlay natif absent');
    if (stopped) {
      await closeQuietly(label);
      throw new Stopped();
    }
    overlays.set(handle, { label, identity });
    await place(label, match.window);
    await shell.show(label);
    // a stop while the window was being placed must not leave it behind
    if (stopped) {
      await closeQuietly(label);
      throw new Stopped();
    }
  };

  const read = (text: string): Reading => {
    try {
      const answer = readWindowMatches(JSON.parse(text));
      if (!answer) throw new Error('Fenêtres indisponibles');
      const kept = new Map<number, KeptMatch>();
      for (const match of answer.matches) {
        if (!isRoom(match.room) || !enabled[match.room]) continue;
        if (kept.has(match.window.handle)) continue;
        const identity = windowIdentity(match.room, match.tableIdentifier, match.window.executable);
        kept.set(match.window.handle, { match, identity });
      }
      return { revision: answer.revision, kept };
    } catch (failure) {
      return { failure };
    }
  };

  const pass = async () => {
    let reading: Reading;
    try {
      const text = await fetchMatches();
      if (stopped) return;
      if (lastReading?.text !== text) lastReading = { text, reading: read(text) };
      reading = lastReading.reading;
    } catch (failure) {
      reading = { failure };
    }
    if (stopped) return;
    if ('failure' in reading) {
      reportError(`Fenêtres HUD : ${failureText(reading.failure)}`);
      return;
    }
    const { revision, kept } = reading;
    if (revision < lastRevision) return;
    lastRevision = revision;

    for (const [handle, entry] of [...overlays]) {
      if (kept.get(handle)?.identity === entry.identity) continue;
      overlays.delete(handle);
      await closeQuietly(entry.label);
    }

    const failures: string[] = [];
    for (const { match, identity } of kept.values()) {
      if (stopped) return;
      try {
        await handleMatch(match, identity);
      } catch (failure) {
        if (failure instanceof Stopped) return;
        failures.push(`${match.tableIdentifier} : ${failureText(failure)}`);
        const entry = overlays.get(match.window.handle);
        if (entry) {
          overlays.delete(match.window.handle);
          await closeQuietly(entry.label);
        }
      }
    }
    if (stopped) return;
    reportError(failures.length > 0 ? `Fenêtres HUD : ${failures.join(' ; ')}` : '');
  };

  const tick = () => {
    if (inFlight || stopped) return;
    inFlight = true;
    pass()
      .catch(() => undefined)
      .finally(() => {
        inFlight = false;
      });
  };
  tick();
  const timer = setInterval(tick, PASS_PERIOD_MS);

  return () => {
    stopped = true;
    clearInterval(timer);
    for (const { label } of overlays.values()) void closeQuietly(label);
    overlays.clear();
  };
}

/** The manager's doors inside the desktop shell. */
export function shellOverlayDeps(): OverlayManagerDeps {
  return {
    fetchMatches: () => getText('/window-matches'),
    shell: {
      createTableOverlay: (args) => invoke('create_table_overlay', args),
      windowLabels,
      setPosition: setWindowPosition,
      setSize: setWindowSize,
      show: showWindow,
      close: closeWindow,
    },
  };
}
