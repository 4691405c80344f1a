import { describe, expect, it } from 'vitest';
import { pathParameter } from '../service';
import {
  badgeOf,
  detailOf,
  fillFolderTexts,
  folderToSave,
  isOurServiceHealth,
  offeredCandidates,
  readSourcesState,
  type RoomSource,
} from './sources';

const source = (overrides: Partial<RoomSource> = {}): RoomSource => ({
  path: null,
  status: 'ready',
  detail: null,
  candidates: [],
  ...overrides,
});

describe('service health', () => {
  it.each([
    [{ service: 'hud_service', scope: 'historical-only', version: 3 }, true],
    [{ service: 'hud_service', scope: 'live' }, false],
    [{ service: 'other_service', scope: 'historical-only' }, false],
    [['hud_service'], false],
  ])('%j is ours: %s', (body, expected) => {
    expect(isOurServiceHealth(body)).toBe(expected);
  });
});

describe('sources', () => {
  it('reads both rooms and refuses an answer missing one or malformed', () => {
    const winamax = { path: 'C:\\Mains', status: 'ready', detail: 'ok', candidates: ['D:\\a'] };
    const pokerstars = { path: null, status: 'unknown', candidates: [] };
    expect(readSourcesState({ rooms: { winamax, pokerstars } })).toEqual({
      winamax,
      pokerstars: { ...pokerstars, detail: null },
    });
    expect(readSourcesState({ rooms: { winamax } })).toBeNull();
    expect(
      readSourcesState({ rooms: { winamax, pokerstars: { ...pokerstars, candidates: [1] } } }),
    ).toBeNull();
    expect(readSourcesState({ rooms: { winamax, pokerstars: { ...pokerstars, path: 3 } } })).toBeNull();
    expect(readSourcesState({ winamax, pokerstars })).toBeNull();
  });

  it.each([
    ['ready', source({ status: 'ready' }), { className: 'ready', text: 'Dossier prêt' }],
    ['error', source({ status: 'error' }), { className: 'error', text: 'À vérifier' }],
    ['another status', source({ status: 'scanning' }), { className: 'scanning', text: 'Dossier absent' }],
    ['no record', undefined, { className: 'missing', text: 'Dossier absent' }],
  ])('badge for %s', (_case, given, expected) => {
    expect(badgeOf(given)).toEqual(expected);
  });

  it('details the folder or says it is being looked for', () => {
    expect(detailOf(source({ detail: 'Dossier introuvable' }))).toBe('Dossier introuvable');
    expect(detailOf(source({ detail: null }))).toBe('Recherche du dossier...');
    expect(detailOf(undefined)).toBe('Recherche du dossier...');
  });

  it.each([
    ['drops the current folder', ['a', 'b'], 'a', ['b']],
    ['offers at most four, in order', ['cur', 'a', 'b', 'c', 'd', 'e', 'f'], 'cur', ['a', 'b', 'c', 'd']],
    ['offers nothing when all equal the folder', ['a', 'a'], 'a', []],
    ['offers all when there is no folder text', ['a', 'b'], null, ['a', 'b']],
  ])('candidates %s', (_case, candidates, folderText, expected) => {
    expect(offeredCandidates(candidates, folderText)).toEqual(expected);
  });

  it.each([
    ['  C:\\Mains\t', 'C:\\Mains'],
    ['   ', null],
    ['', null],
    [null, null],
  ])('saves %j as %j', (folderText, expected) => {
    expect(folderToSave(folderText)).toBe(expected);
  });

  it('fills only the folder texts that are still none', () => {
    const sources = { winamax: source({ path: 'W' }), pokerstars: source({ path: 'P' }) };
    expect(fillFolderTexts({ winamax: null, pokerstars: '' }, sources)).toEqual({
      winamax: 'W',
      pokerstars: '',
    });
  });

  it('writes path parameters as URI components', () => {
    expect(pathParameter('a/b?c#d %')).toBe('a%2Fb%3Fc%23d%20%25');
    expect(pathParameter(42)).toBe('42');
  });
});
