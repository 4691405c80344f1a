import { describe, expect, it } from 'vitest';
import { EditingModeChain } from './editingModeChain';
import { settle, type Pending } from './testing/notePlay';

describe('editing-mode chain', () => {
  it('sends each request only after the previous one ended, refusals included, in order', async () => {
    const sent: boolean[] = [];
    const waiting: Pending<unknown>[] = [];
    const chain = new EditingModeChain((editing) => {
      sent.push(editing);
      return new Promise((resolve, reject) => waiting.push({ resolve, reject }));
    });
    const outcomes: string[] = [];
    const track = (name: string, request: Promise<void>) =>
      request.then(
        () => outcomes.push(`${name} accepted`),
        (reason: unknown) => outcomes.push(`${name} refused: ${String(reason)}`),
      );
    void track('on', chain.request(true));
    void track('off', chain.request(false));
    void track('on again', chain.request(true));
    await settle();
    expect(sent).toEqual([true]);

    waiting.shift()!.reject('Fenêtre HUD attendue');
    await settle();
    expect(sent).toEqual([true, false]);

    waiting.shift()!.resolve(null);
    await settle();
    expect(sent).toEqual([true, false, true]);
    waiting.shift()!.resolve(null);
    await settle();
    expect(outcomes).toEqual(['on refused: Fenêtre HUD attendue', 'off accepted', 'on again accepted']);
  });

  it('a sender that throws at once is a refusal and does not block the chain', async () => {
    const sent: boolean[] = [];
    const chain = new EditingModeChain((editing) => {
      sent.push(editing);
      if (editing) throw new Error('bridge gone');
      return Promise.resolve(null);
    });
    await expect(chain.request(true)).rejects.toThrow('bridge gone');
    await expect(chain.request(false)).resolves.toBeUndefined();
    expect(sent).toEqual([true, false]);
  });

  it('outside the shell every request completes at once', async () => {
    await expect(new EditingModeChain(null).request(true)).resolves.toBeUndefined();
  });
});
