// A scripted shell and service for driving a NoteStore step by step: every call waits until the test answers it.
import type { ManualNote, PlayerId, TablePlayer } from '../../../records/windowMatches';
import { NoteStore } from '../noteStore';

export interface Pending<T> {
  resolve(value: T): void;
  reject(reason: unknown): void;
}

export interface RecordedRequest {
  method: string;
  url: string;
  body: unknown;
}

export const notePlayer = (playerId: PlayerId, manualNote: ManualNote): TablePlayer => ({
  playerId,
  name: 'Lulu',
  seat: 2,
  hands: 10,
  profile: null,
  manualNote,
});

export const noteRecord = (text: string, revision: number): ManualNote => ({
  text,
  revision,
  updatedAt: '2026-12-13T10:00:00.000Z',
});

export const serviceNote = (note: ManualNote) => ({
  text: note.text,
  revision: note.revision,
  updated_at: note.updatedAt,
});

export class NotePlay {
  readonly shellCalls: boolean[] = [];
  readonly requests: RecordedRequest[] = [];
  private readonly shellWaiting: Pending<unknown>[] = [];
  private readonly serviceWaiting: (Pending<Response> & { request: RecordedRequest })[] = [];
  consulting = true;
  readonly store: NoteStore;

  constructor(inShell = true) {
    this.store = new NoteStore({
      fetch: (url, init) => {
        const request = {
          method: init?.method ?? 'GET',
          url,
          body: typeof init?.body === 'string' ? (JSON.parse(init.body) as unknown) : undefined,
        };
        this.requests.push(request);
        return new Promise((resolve, reject) => this.serviceWaiting.push({ resolve, reject, request }));
      },
      sendEditingMode: inShell
        ? (editing) => {
            this.shellCalls.push(editing);
            return new Promise((resolve, reject) => this.shellWaiting.push({ resolve, reject }));
          }
        : null,
      isConsulting: () => this.consulting,
    });
  }

  get pendingShell(): number {
    return this.shellWaiting.length;
  }

  /** The oldest request still waiting for its answer. */
  get waitingRequest(): RecordedRequest | undefined {
    return this.serviceWaiting[0]?.request;
  }

  /** Settles the oldest shell call: accepted, or refused with the shell's text. */
  answerShell(accepted: boolean): void {
    const call = this.shellWaiting.shift();
    if (!call) throw new Error('no shell call is waiting');
    if (accepted) call.resolve(null);
    else call.reject('Fenêtre HUD attendue');
  }

  /** Settles the oldest service request with a status and a JSON body, or drops it. */
  answerService(answer: { status: number; body?: unknown } | 'drop'): void {
    const request = this.serviceWaiting.shift();
    if (!request) throw new Error('no service request is waiting');
    if (answer === 'drop') request.reject(new TypeError('Failed to fetch'));
    else request.resolve(new Response(JSON.stringify(answer.body ?? {}), { status: answer.status }));
  }
}

/** Lets every settled promise run its continuations. */
export const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
