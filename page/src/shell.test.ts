// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { emit, invoke, isInShell, listen } from './shell';

afterEach(() => {
  delete window.__VELARIN__;
});

function installBridge(inShell: unknown) {
  const bridge = {
    inShell,
    invoke: vi.fn(() => Promise.resolve('0.1.1')),
    emit: vi.fn(() => Promise.resolve(null)),
    listen: vi.fn((_event: string, handler: (message: { event: string; payload: unknown }) => void) => {
      handler({ event: 'hud:favorite-statistics-changed', payload: ['vpip'] });
      return Promise.resolve(() => undefined);
    }),
    windows: vi.fn(),
    setPosition: vi.fn(),
    setSize: vi.fn(),
    show: vi.fn(),
    close: vi.fn(),
  };
  window.__VELARIN__ = bridge;
  return bridge;
}

describe('shell', () => {
  it.each([
    ['no bridge', undefined, false],
    ['a bridge marked in-shell', true, true],
    ['a bridge with a truthy flag that is not true', 'yes', false],
  ])('%s: in shell %s', (_case, flag, expected) => {
    if (flag !== undefined) installBridge(flag);
    expect(isInShell()).toBe(expected);
  });

  it('hands listeners the payload of each broadcast', async () => {
    installBridge(true);
    const handler = vi.fn();
    await listen('hud:favorite-statistics-changed', handler);
    expect(handler).toHaveBeenCalledWith(['vpip']);
  });

  it('refuses every call outside the shell without touching the bridge', async () => {
    const bridge = installBridge(false);
    await expect(invoke('desktop_update_version')).rejects.toThrow('not inside the desktop shell');
    await expect(emit('hud:favorite-statistics-changed', [])).rejects.toThrow();
    expect(bridge.invoke).not.toHaveBeenCalled();
    expect(bridge.emit).not.toHaveBeenCalled();
  });
});
