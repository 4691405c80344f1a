import { describe, expect, it } from 'vitest';
import { getNote, noteUrl, putNote } from './noteRequests';

describe('note address', () => {
  it.each([
    ['a slash stays inside the id', 'a/b', 'a%2Fb'],
    ['a space, accents and an emoji', 'é à 😀', '%C3%A9%20%C3%A0%20%F0%9F%98%80'],
    ['query and fragment marks', '?x=1#y', '%3Fx%3D1%23y'],
    ['dots inside an id', 'a..b', 'a..b'],
    ['unreserved marks stay as they are', "-_.!~*'()", "-_.!~*'()"],
    ['a numeric id', 42, '42'],
  ])('%s', (_name, playerId, encoded) => {
    expect(noteUrl(playerId)).toBe(`http://127.0.0.1:8100/players/${encoded}/note`);
  });
});

describe('note requests that cannot be made', () => {
  const neverCalled = () => Promise.reject(new Error('fetch must not be reached'));

  it('an id with a lone surrogate ends as a failure, not an exception', async () => {
    const outcome = await putNote(neverCalled, '\ud800', 'abc', 0);
    expect(outcome).toMatchObject({ kind: 'failed' });
    expect(outcome.kind === 'failed' && outcome.message).not.toBe('');
    await expect(getNote(neverCalled, '\ud800')).resolves.toBeNull();
  });

  it.each(['.', '..'])(
    'the id %j, which a URL would read as a path step, is never sent',
    async (playerId) => {
      await expect(putNote(neverCalled, playerId, 'abc', 0)).resolves.toEqual({
        kind: 'failed',
        message: 'Enregistrement impossible. Votre brouillon est conservé.',
      });
    },
  );

  it('a rejection without a message still gives a text', async () => {
    // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors
    const outcome = await putNote(() => Promise.reject(''), 'p', 'abc', 0);
    expect(outcome).toEqual({
      kind: 'failed',
      message: 'Enregistrement impossible. Votre brouillon est conservé.',
    });
  });

  it.each([
    ['a body that is not JSON', new Response('{"text":', { status: 200 })],
    [
      'a note with wrong types',
      new Response('{"text":"a","revision":-1,"updated_at":null}', { status: 200 }),
    ],
  ])('a success with %s is not taken as stored', async (_name, response) => {
    await expect(putNote(() => Promise.resolve(response), 'p', 'abc', 0)).resolves.toEqual({
      kind: 'refused',
    });
  });
});
