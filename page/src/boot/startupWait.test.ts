import { describe, expect, it } from 'vitest';
import { runStartup, isOverlayPage } from './startup';
import { STARTUP_FAILURE_TEXT, STARTUP_TIMEOUT_TEXT, waitForService } from './startupWait';

/** A clock that only moves when the code under test sleeps or a query takes time. */
function fakeClock() {
  const clock = {
    time: 0,
    sleeps: [] as number[],
    now: () => clock.time,
    sleep: (ms: number) => {
      clock.sleeps.push(ms);
      clock.time += ms;
      return Promise.resolve();
    },
  };
  return clock;
}

/** Answers the scripted statuses in turn, the last one forever; each answer may take time. */
function scriptedStatus(clock: { time: number }, answers: (() => unknown)[], tookMs = 0) {
  let calls = 0;
  const query = () => {
    const answer = answers[Math.min(calls, answers.length - 1)];
    calls += 1;
    clock.time += tookMs;
    return Promise.resolve().then(answer);
  };
  return { query, calls: () => calls };
}

const starting = () => ({ state: 'starting' });
const ready = () => ({ state: 'ready' });

describe('start-up wait', () => {
  it('succeeds on ready after pausing 150 ms between queries', async () => {
    const clock = fakeClock();
    const status = scriptedStatus(clock, [starting, starting, ready]);
    await expect(waitForService(status.query, clock)).resolves.toBeNull();
    expect(status.calls()).toBe(3);
    expect(clock.sleeps).toEqual([150, 150]);
  });

  it.each([
    [
      'the service message',
      { state: 'failed', message: 'Le port 8100 est déjà utilisé.' },
      'Le port 8100 est déjà utilisé.',
    ],
    ['the failure text when the message is missing', { state: 'failed' }, STARTUP_FAILURE_TEXT],
    ['the failure text when the message is empty', { state: 'failed', message: '' }, STARTUP_FAILURE_TEXT],
    ['the failure text for an answer that is not a status', 'ready', STARTUP_FAILURE_TEXT],
  ])('fails with %s', async (_case, answer, expected) => {
    const clock = fakeClock();
    await expect(waitForService(scriptedStatus(clock, [() => answer]).query, clock)).resolves.toBe(expected);
  });

  it('stops at once when the shell refuses the status command', async () => {
    const clock = fakeClock();
    const status = scriptedStatus(clock, [
      () => {
        // the bridge rejects with the refusal's text, not an Error
        // eslint-disable-next-line @typescript-eslint/only-throw-error
        throw 'Commande inconnue';
      },
    ]);
    await expect(waitForService(status.query, clock)).resolves.toBe(STARTUP_FAILURE_TEXT);
    expect(status.calls()).toBe(1);
  });

  it('times out after 30 s of "starting"', async () => {
    const clock = fakeClock();
    const status = scriptedStatus(clock, [starting]);
    await expect(waitForService(status.query, clock)).resolves.toBe(STARTUP_TIMEOUT_TEXT);
    expect(status.calls()).toBe(200);
    expect(clock.time).toBe(30_000);
  });

  it('honours a ready answer that arrives after the deadline', async () => {
    const clock = fakeClock();
    const status = scriptedStatus(clock, [starting, ready], 20_000);
    await expect(waitForService(status.query, clock)).resolves.toBeNull();
    expect(clock.time).toBeGreaterThan(30_000);
  });
});

describe('start-up', () => {
  const shell = (version: () => unknown, status: () => unknown) => (command: string) =>
    Promise.resolve().then(command === 'desktop_update_version' ? version : status);

  it.each([
    ['ready with a version', () => '0.1.1', ready, { version: '0.1.1', error: null }],
    [
      'ready while the version query fails',
      () => Promise.reject(new Error('x')),
      ready,
      { version: null, error: null },
    ],
    ['ready without updates', () => null, ready, { version: null, error: null }],
    [
      'failed with a version',
      () => '0.1.1',
      () => ({ state: 'failed', message: 'Le service est introuvable.' }),
      { version: '0.1.1', error: 'Le service est introuvable.' },
    ],
  ])('%s', async (_case, version, status, expected) => {
    await expect(runStartup(shell(version, status), fakeClock())).resolves.toEqual(expected);
  });

  it('waits for a slow version answer before showing the outcome', async () => {
    let answerVersion: (version: string) => void = () => undefined;
    const version = new Promise<string>((resolve) => (answerVersion = resolve));
    let settled = false;
    const outcome = runStartup(
      (command) => (command === 'desktop_update_version' ? version : Promise.resolve(ready())),
      fakeClock(),
    ).then((result) => ((settled = true), result));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(settled).toBe(false);
    answerVersion('0.2.0');
    await expect(outcome).resolves.toEqual({ version: '0.2.0', error: null });
  });

  it.each([
    ['', false],
    ['?overlay=131234', true],
    ['?overlay', true],
    ['?overlay=', true],
    ['?a=1&overlay=2', true],
    ['?overlays=1', false],
  ])('address %j is an overlay page: %s', (search, expected) => {
    expect(isOverlayPage(search)).toBe(expected);
  });
});
