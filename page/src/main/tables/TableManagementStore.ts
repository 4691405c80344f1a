// Reads the detected tables and writes hand favourites back. A favourite shown never goes back to an older
// revision, an answer only lands on the hand and epoch it was asked for, one write per canonical hand is in
// flight at a time, and every write states what the user saw so that the service can refuse a stale one.
import { pathParameter } from '../../service';
import type { Room } from '../rooms';
import {
  readFavoriteAck,
  readHandFavorite,
  readTableManagement,
  tableKey,
  type FavoriteAck,
  type HandFavorite,
  type ManagedHand,
} from './records';

export type RowStatus = 'ready' | 'saving' | 'uncertain' | 'unavailable' | 'conflict';

export interface TableRow {
  readonly room: Room;
  readonly table_identifier: string;
  readonly table_name: string;
  /** The hand with its favourite replaced by the one shown. */
  readonly hand: ManagedHand | null;
  readonly epoch: number;
  readonly status: RowStatus;
  readonly message: string | null;
}

export interface TableManagementView {
  readonly tables: readonly TableRow[];
  readonly error: boolean;
  readonly loading: boolean;
  readonly importingHistory: boolean;
}

/** What the store knows of the hand at one table. */
interface FavoriteTarget {
  epoch: number;
  handId: string | null;
  favorite: HandFavorite | null;
}

/** One toggle, kept while it is in flight or its outcome is unknown. */
interface FavoriteWrite {
  key: string;
  epoch: number;
  handId: string;
  canonical: string;
  generation: number;
  revision: number;
  desired: boolean;
  requestId: string;
  uncertain: boolean;
}

interface Answer {
  status: number;
  ok: boolean;
  body: unknown;
}

type Failure = 'refused' | 'uncertain';

export type Fetcher = (url: string, init: RequestInit) => Promise<Pick<Response, 'ok' | 'status' | 'json'>>;

/** Before the first read ends. */
export const LOADING_VIEW: TableManagementView = {
  tables: [],
  error: false,
  loading: true,
  importingHistory: false,
};

export const UNCERTAIN_MESSAGE = 'Enregistrement incertain. Réessayez pour vérifier.';
const REFUSED_MESSAGE = 'Impossible de vérifier ce favori.';
const NO_ID_MESSAGE = 'Impossible de préparer l’enregistrement.';
const CONFLICT_MESSAGE = 'Ce favori a été modifié ailleurs.';
const REFRESHED_MESSAGE = 'État du favori actualisé.';

const CLICKABLE: readonly RowStatus[] = ['ready', 'conflict'];

/** The answer is about this write: same hand and generation, same request, and the change it produced. */
function acknowledges(
  { favorite, request_id, replayed, operation_revision }: FavoriteAck,
  write: FavoriteWrite,
) {
  return (
    favorite.canonical_hand_id === write.canonical &&
    favorite.generation === write.generation &&
    request_id === write.requestId &&
    operation_revision === write.revision + 1 &&
    operation_revision <= favorite.revision &&
    (replayed || (favorite.revision === operation_revision && favorite.is_favorite === write.desired))
  );
}

const favoritePath = (handId: string) => `/hands/${pathParameter(handId)}/favorite`;

export class TableManagementStore {
  private view = LOADING_VIEW;
  private targets = new Map<string, FavoriteTarget>();
  private epoch = 0;
  private readonly pending = new Map<string, FavoriteWrite>();
  private reading = false;
  private readVersion = 0;
  private readonly lifetime = new AbortController();

  constructor(
    private readonly base: string,
    private readonly fetcher: Fetcher,
    private readonly publish: (view: TableManagementView) => void,
    private readonly makeId: () => string = () => crypto.randomUUID(),
    private readonly timeoutMs = 8000,
  ) {}

  private get disposed() {
    return this.lifetime.signal.aborted;
  }

  async refresh(): Promise<void> {
    if (this.disposed || this.reading) return;
    this.reading = true;
    const ticket = ++this.readVersion;
    try {
      const answer = await this.request('/table-management');
      if (this.readVersion !== ticket) return;
      const management = answer?.ok ? readTableManagement(answer.body) : null;
      if (!management) {
        if (!this.disposed) this.show({ tables: [], error: true, loading: false, importingHistory: false });
        return;
      }
      const targets = new Map<string, FavoriteTarget>();
      const rows = management.tables.map((table) => {
        const key = tableKey(table);
        const target = this.nextTarget(this.targets.get(key), table.hand);
        targets.set(key, target);
        return this.rowFor(table, key, target);
      });
      this.targets = targets;
      this.show({
        tables: rows,
        error: false,
        loading: false,
        importingHistory: rows.length === 0 && management.historyImportInProgress,
      });
      for (const [canonical, write] of this.pending) {
        if (write.uncertain && !this.currentTarget(write)) this.pending.delete(canonical);
      }
    } finally {
      this.reading = false;
    }
  }

  toggle(clicked: TableRow): void {
    if (this.disposed) return;
    const key = tableKey(clicked);
    const current = this.row(key);
    const favorite = clicked.hand?.favorite;
    if (!current || !favorite || current.epoch !== clicked.epoch) return;
    if (!CLICKABLE.includes(clicked.status) || !CLICKABLE.includes(current.status)) return;
    if (current.hand?.favorite?.revision !== favorite.revision) return;
    if (this.pending.has(favorite.canonical_hand_id) || favorite.revision >= Number.MAX_SAFE_INTEGER) return;
    let requestId: string;
    try {
      requestId = this.makeId();
    } catch {
      this.updateRow(key, { status: 'unavailable', message: NO_ID_MESSAGE });
      return;
    }
    const write: FavoriteWrite = {
      key,
      epoch: clicked.epoch,
      handId: favorite.storage_hand_id,
      canonical: favorite.canonical_hand_id,
      generation: favorite.generation,
      revision: favorite.revision,
      desired: !favorite.is_favorite,
      requestId,
      uncertain: false,
    };
    this.pending.set(write.canonical, write);
    void this.write(write);
  }

  retry(clicked: TableRow): void {
    if (this.disposed || this.row(tableKey(clicked)) !== clicked) return;
    const canonical = clicked.hand?.favorite?.canonical_hand_id;
    const write = canonical === undefined ? undefined : this.pending.get(canonical);
    if (!write) void this.refresh();
    else if (write.uncertain && write.epoch === clicked.epoch) void this.write(write);
  }

  dispose(): void {
    this.lifetime.abort();
    this.readVersion += 1;
    this.pending.clear();
    this.targets.clear();
  }

  /** The target a read makes for a table, given the one kept so far. */
  private nextTarget(kept: FavoriteTarget | undefined, hand: ManagedHand | null): FavoriteTarget {
    const handId = hand?.storage_hand_id ?? null;
    const read = hand?.favorite ?? null;
    const replaced =
      read &&
      kept?.favorite &&
      (read.canonical_hand_id !== kept.favorite.canonical_hand_id ||
        read.generation !== kept.favorite.generation);
    if (!kept || kept.handId !== handId || replaced) return { epoch: ++this.epoch, handId, favorite: read };
    const newer = read && read.revision > (kept.favorite?.revision ?? -1);
    return { epoch: kept.epoch, handId, favorite: newer ? read : kept.favorite };
  }

  private rowFor(
    table: { room: Room; table_identifier: string; table_name: string; hand: ManagedHand | null },
    key: string,
    target: FavoriteTarget,
  ): TableRow {
    const shown = table.hand?.favorite ? target.favorite : null;
    const write = shown ? this.pending.get(shown.canonical_hand_id) : undefined;
    const previous = this.row(key);
    const unchanged =
      previous !== undefined &&
      previous.epoch === target.epoch &&
      (previous.hand?.favorite?.revision ?? null) === (shown?.revision ?? null);
    let status: RowStatus;
    if (write && write.key === key && write.epoch === target.epoch)
      status = write.uncertain ? 'uncertain' : 'saving';
    else if (write || table.hand?.favorite_status === 'unavailable') status = 'unavailable';
    else if (unchanged && previous.status === 'conflict') status = 'conflict';
    else status = 'ready';
    let message: string | null = null;
    if (status === 'uncertain') message = UNCERTAIN_MESSAGE;
    else if (unchanged && (status === 'ready' || status === 'conflict') && previous.status === status) {
      message = previous.message;
    }
    return {
      room: table.room,
      table_identifier: table.table_identifier,
      table_name: table.table_name,
      hand: table.hand && { ...table.hand, favorite: shown },
      epoch: target.epoch,
      status,
      message,
    };
  }

  private async write(write: FavoriteWrite): Promise<void> {
    write.uncertain = false;
    if (this.visibleRow(write)) this.updateRow(write.key, { status: 'saving', message: null });
    try {
      const failure = await this.send(write);
      if (failure === 'uncertain') write.uncertain = true;
      const message = failure === 'uncertain' ? UNCERTAIN_MESSAGE : REFUSED_MESSAGE;
      if (failure && this.visibleRow(write)) {
        this.updateRow(write.key, { status: failure === 'uncertain' ? 'uncertain' : 'unavailable', message });
      }
    } finally {
      const settled = !write.uncertain || !this.currentTarget(write);
      if (settled && this.pending.get(write.canonical) === write) this.pending.delete(write.canonical);
    }
  }

  /** Sends one write and applies its outcome; answers how it failed, if it did. */
  private async send(write: FavoriteWrite): Promise<Failure | null> {
    let path: string;
    try {
      path = favoritePath(write.handId);
    } catch {
      // an id that cannot be written in an address never reaches the service
      return 'refused';
    }
    const answer = await this.request(path, {
      method: 'PUT',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({
        is_favorite: write.desired,
        expected_revision: write.revision,
        expected_generation: write.generation,
        expected_canonical_hand_id: write.canonical,
        request_id: write.requestId,
      }),
    });
    if (!answer) return 'uncertain';
    if (answer.status === 409) return this.readBack(write, path);
    if (answer.status === 404) {
      this.invalidate(write);
      return null;
    }
    if (!answer.ok) return answer.status >= 400 && answer.status <= 499 ? 'refused' : 'uncertain';
    const ack = readFavoriteAck(answer.body, write.handId);
    if (!ack || !acknowledges(ack, write)) return 'uncertain';
    const { favorite } = ack;
    const own = favorite.revision === ack.operation_revision && favorite.is_favorite === write.desired;
    const saved = write.desired ? 'Favori enregistré' : 'Favori retiré';
    this.confirm(write, favorite, 'ready', own ? saved : REFRESHED_MESSAGE);
    return null;
  }

  /** After a 409: shows the service's current state as a conflict. */
  private async readBack(write: FavoriteWrite, path: string): Promise<Failure | null> {
    if (!this.currentTarget(write)) return null;
    const answer = await this.request(path);
    if (answer?.status === 404) {
      this.invalidate(write);
      return null;
    }
    const current = answer?.ok ? readHandFavorite(answer.body, write.handId) : null;
    if (!current) return 'refused';
    if (current.canonical_hand_id !== write.canonical || current.generation !== write.generation) {
      this.invalidate(write);
      return null;
    }
    this.confirm(write, current, 'conflict', CONFLICT_MESSAGE);
    return null;
  }

  private confirm(write: FavoriteWrite, state: HandFavorite, status: RowStatus, message: string): void {
    const target = this.currentTarget(write);
    if (!target?.favorite) return;
    const older = state.revision < target.favorite.revision;
    if (!older) this.targets.set(write.key, { ...target, favorite: state });
    const shown = older ? target.favorite : state;
    const row = this.visibleRow(write);
    if (!row?.hand) return;
    this.updateRow(write.key, {
      hand: { ...row.hand, favorite: shown },
      status,
      message: older && status === 'ready' ? REFRESHED_MESSAGE : message,
    });
  }

  private invalidate(write: FavoriteWrite): void {
    if (!this.currentTarget(write)) return;
    this.readVersion += 1;
    this.targets.delete(write.key);
    if (this.row(write.key)) this.updateRow(write.key, { hand: null, status: 'unavailable', message: null });
  }

  /** The target of the write's line while it still shows the write's epoch, canonical hand and generation. */
  private currentTarget(write: FavoriteWrite): FavoriteTarget | null {
    const target = this.targets.get(write.key);
    const favorite = target?.favorite;
    if (!target || target.epoch !== write.epoch || !favorite) return null;
    return favorite.canonical_hand_id === write.canonical && favorite.generation === write.generation
      ? target
      : null;
  }

  private visibleRow(write: FavoriteWrite): TableRow | null {
    if (!this.currentTarget(write)) return null;
    const row = this.row(write.key);
    return row && row.epoch === write.epoch && row.hand?.favorite ? row : null;
  }

  private row(key: string): TableRow | undefined {
    return this.view.tables.find((row) => tableKey(row) === key);
  }

  private updateRow(key: string, changes: Partial<TableRow>): void {
    this.show({
      ...this.view,
      tables: this.view.tables.map((row) => (tableKey(row) === key ? { ...row, ...changes } : row)),
    });
  }

  private show(view: TableManagementView): void {
    this.view = view;
    if (!this.disposed) this.publish(view);
  }

  /**
   * One request, cancelled when the store is disposed or the time limit passes. Answers null on a network
   * failure, a cancellation or a success body that is not JSON.
   */
  private async request(path: string, init: RequestInit = {}): Promise<Answer | null> {
    const cancel = new AbortController();
    const stop = () => cancel.abort();
    const timer = setTimeout(stop, this.timeoutMs);
    this.lifetime.signal.addEventListener('abort', stop);
    if (this.disposed) stop();
    try {
      const response = await this.fetcher(`${this.base}${path}`, { ...init, signal: cancel.signal });
      const body: unknown = response.ok ? await response.json() : null;
      return cancel.signal.aborted ? null : { status: response.status, ok: response.ok, body };
    } catch {
      return null;
    } finally {
      clearTimeout(timer);
      this.lifetime.signal.removeEventListener('abort', stop);
    }
  }
}
