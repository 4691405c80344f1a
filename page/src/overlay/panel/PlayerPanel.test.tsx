import { cleanup, fireEvent, render } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { readMatchedTable, type TablePlayer } from '../../records/windowMatches';
import type { PanelPage } from '../consultationMemory';
import { PlayerPanel, type PlayerPanelProps } from './PlayerPanel';

afterEach(cleanup);

/** A seated player as the service sends it, read by the page's own reader. */
function seated(record: Record<string, unknown>): TablePlayer {
  const table = readMatchedTable({
    table_identifier: 'Nice 05',
    players: [{ player_id: 'wmx-1', name: 'Lulu', seat: 2, hands: 250, ...record }],
  });
  return table!.players[0];
}

const metric = (numerator: number, denominator: number, raw = numerator / denominator) => ({
  raw,
  is_defined: true,
  numerator,
  denominator,
});

const PROFILE = {
  preflop_category: 'reg',
  postflop_category: 'passif',
  key_action_subtags: ['unknown_tag', 'gambler', 'thinvalue'],
  consultation: {
    hands_played: 620,
    is_reliable: true,
    metrics: {
      vpip: metric(37, 120, 0.308333333333),
      af: metric(7, 0),
      bb_100: metric(-152.5, 1200, -12.708333333333),
    },
  },
  top_key_actions: Array.from({ length: 7 }, (_, index) => ({
    action_id: `a${index}`,
    label: `Action ${index}`,
    occurrences: index + 1,
  })),
};

function show(player: TablePlayer, page: PanelPage, changes: Partial<PlayerPanelProps> = {}) {
  const props: PlayerPanelProps = {
    player,
    favorites: ['bb_100', 'af', 'vpip'],
    page,
    onPageChange: vi.fn(),
    editing: false,
    draft: player.manualNote.text,
    dirty: false,
    saving: false,
    error: '',
    onEdit: vi.fn(),
    onDraftChange: vi.fn(),
    onCancel: vi.fn(),
    onSave: vi.fn(),
    ...changes,
  };
  const panel = render(<PlayerPanel {...props} />).container.querySelector('section')!;
  return { panel, props };
}

const texts = (panel: Element, selector: string) =>
  [...panel.querySelectorAll(selector)].map((element) => element.textContent);

describe('PlayerPanel, statistics page', () => {
  it('shows the header, the readings, the known subtags and the favourites in catalogue order', () => {
    const { panel, props } = show(seated({ profile: PROFILE }), 'stats');
    expect(panel.getAttribute('aria-label')).toBe('Historique de Lulu');
    expect(texts(panel, '.hud-hover-name, .hud-hover-scope, .hud-hover-navigation strong')).toEqual([
      'Lulu',
      'Historique uniquement',
      'Statistiques',
    ]);
    expect(texts(panel, '.hud-hover-categories > *')).toEqual(['Régulier', 'Passif']);
    expect(texts(panel, '.hud-hover-tags > *')).toEqual(['Gambler', 'Thin value']);
    expect(texts(panel, '.hud-hover-note')).toEqual([]);
    expect([...panel.querySelectorAll('.hud-stat')].map((cell) => cell.getAttribute('aria-label'))).toEqual([
      'VPIP : 30,8 %. Mains avec participation volontaire / mains prises en compte. 37/120',
      'AF : —. Actions agressives / calls. 7/0. Aucun call',
      'bb/100 : −12,7 bb/100. Gain net en bb / mains × 100. -152,5 bb / 1200 mains × 100',
    ]);
    expect(texts(panel, '.hud-stat-reason')).toEqual(['Aucun call']);
    expect(texts(panel, '.hud-hover-footer')).toEqual(['620 mains historiques']);

    const next = panel.querySelector('.hud-hover-navigation button')!;
    expect([next.textContent, next.getAttribute('aria-label')]).toEqual([
      '→',
      'Voir les actions clés et la note',
    ]);
    fireEvent.click(next);
    expect(props.onPageChange).toHaveBeenCalledWith('actions');
  });

  it.each([
    [
      'no profile',
      { profile: null, hands: 1 },
      {
        chips: ['Préflop indéterminé', 'Postflop indéterminé'],
        notes: ['Profil indisponible'],
        footer: '1 main historique',
      },
    ],
    [
      'a profile without consultation',
      { profile: { preflop_category: 'nope', consultation: null } },
      { chips: ['Préflop indéterminé', 'Postflop indéterminé'], notes: [], footer: '250 mains historiques' },
    ],
    [
      'an unreliable sample',
      {
        profile: {
          ...PROFILE,
          consultation: { ...PROFILE.consultation, is_reliable: 'yes', hands_played: 1 },
        },
      },
      {
        chips: ['Régulier', 'Passif'],
        notes: ['Échantillon limité · valeurs brutes observées'],
        footer: '1 main historique',
      },
    ],
  ])('%s', (_name, record, expected) => {
    const { panel } = show(seated(record), 'stats');
    expect(texts(panel, '.hud-hover-categories > *')).toEqual(expected.chips);
    expect(texts(panel, '.hud-hover-note')).toEqual(expected.notes);
    expect(texts(panel, '.hud-hover-footer')).toEqual([expected.footer]);
    if (expected.chips[0] === 'Préflop indéterminé') {
      expect(texts(panel, '.hud-stat strong')).toEqual(['—', '—', '—']);
      expect(texts(panel, '.hud-stat-reason')).toEqual(Array(3).fill('Donnée indisponible'));
    }
  });
});

describe('PlayerPanel, key actions and note page', () => {
  it('lists the first five key actions and the reading view of an empty note', () => {
    const { panel, props } = show(seated({ profile: PROFILE }), 'actions');
    expect(texts(panel, 'h3')).toEqual(['Actions clés historiques', 'Note manuelle']);
    expect(texts(panel, '.hud-key-actions li')).toEqual([
      'Action 01 main',
      'Action 12 mains',
      'Action 23 mains',
      'Action 34 mains',
      'Action 45 mains',
    ]);
    expect(texts(panel, '.hud-note-read .hud-note-text')).toEqual(['Aucune note manuelle']);
    const back = panel.querySelector('.hud-hover-navigation button')!;
    expect([back.textContent, back.getAttribute('aria-label')]).toEqual(['←', 'Revenir aux statistiques']);
    fireEvent.click(back);
    expect(props.onPageChange).toHaveBeenCalledWith('stats');
    fireEvent.click(panel.querySelector('.hud-note-read button')!);
    expect(props.onEdit).toHaveBeenCalled();
  });

  it('shows a note with its line breaks, the draft notice and the error in the reading view', () => {
    const player = seated({
      profile: { top_key_actions: [], consultation: { is_reliable: false, metrics: {} } },
      manual_note: { text: 'ligne 1\nligne 2', revision: 3, updated_at: null },
    });
    const { panel } = show(player, 'actions', {
      dirty: true,
      error: 'Note invalide : vérifiez sa longueur.',
    });
    expect(texts(panel, '.hud-hover-note, .hud-hover-empty')).toEqual([
      'Échantillon limité · observations historiques',
      'Aucune action clé historique',
    ]);
    expect(texts(panel, '.hud-note-read > *')).toEqual([
      'ligne 1\nligne 2',
      'Brouillon non enregistré',
      'Note invalide : vérifiez sa longueur.',
      'Modifier',
    ]);
    expect(panel.querySelector('.hud-note-error')!.getAttribute('role')).toBe('alert');
  });

  it('the editor counts code points, takes the focus and passes each change on', () => {
    const { panel, props } = show(seated({}), 'actions', { editing: true, draft: 'é😀\n', dirty: true });
    const area = panel.querySelector('textarea')!;
    expect([area.getAttribute('aria-label'), area.getAttribute('rows'), area.value]).toEqual([
      'Note manuelle de Lulu',
      '5',
      'é😀\n',
    ]);
    expect(document.activeElement).toBe(area);
    expect(texts(panel, '.hud-note-editor > p')).toEqual(['3/2 000 caractères', 'Brouillon non enregistré']);
    fireEvent.input(area, { target: { value: 'abc' } });
    expect(props.onDraftChange).toHaveBeenCalledWith('abc');
    const [save, cancel] = panel.querySelectorAll('.hud-note-controls button');
    fireEvent.click(save);
    fireEvent.click(cancel);
    expect([props.onSave, props.onCancel].map((handler) => vi.mocked(handler).mock.calls.length)).toEqual([
      1, 1,
    ]);
  });

  it('the editor is disabled while saving', () => {
    const { panel } = show(seated({}), 'actions', { editing: true, draft: 'abc', saving: true });
    const controls = [...panel.querySelectorAll('.hud-note-editor textarea, .hud-note-editor button')];
    expect(controls.map((control) => (control as HTMLButtonElement).disabled)).toEqual([true, true, true]);
  });
});
