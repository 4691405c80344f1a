import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DetectedTables } from './DetectedTables';
import { hand } from './scriptedService';
import {
  LOADING_VIEW,
  type RowStatus,
  type TableManagementView,
  type TableRow,
} from './TableManagementStore';

const NICE = 'winamax:Nice 05:1';

function line(changes: Partial<TableRow> = {}): TableRow {
  return {
    room: 'winamax',
    table_identifier: 'Nice 05',
    table_name: 'Nice 05',
    hand: hand(NICE),
    epoch: 1,
    status: 'ready',
    message: null,
    ...changes,
  };
}

const shown = (tables: TableRow[], changes: Partial<TableManagementView> = {}): TableManagementView => ({
  tables,
  error: false,
  loading: false,
  importingHistory: false,
  ...changes,
});

function draw(view: TableManagementView, calibration = { winamax: false, pokerstars: false }) {
  const onToggle = vi.fn();
  const onRetry = vi.fn();
  const props = { view, calibration, onToggle, onRetry };
  const result = render(<DetectedTables {...props} />);
  const section = screen.getByRole('region', { name: 'Tables détectées' });
  return { ...result, section, onToggle, onRetry, props };
}

const lineText = (section: HTMLElement) =>
  [...section.querySelectorAll('.live-table > div > *')].map((part) => part.textContent);

describe('the detected-tables section', () => {
  afterEach(cleanup);

  it.each([
    [LOADING_VIEW, 'p.source-detail', 'Recherche des tables associées…'],
    [shown([], { error: true }), 'p.hud-error[role="alert"]', 'Lecture des tables indisponible.'],
    [shown([], { importingHistory: true }), 'p.source-detail', 'En attente de l’import des historiques…'],
    [shown([]), 'p.source-detail', 'Aucune table associée détectée pour le moment.'],
  ])('says what it knows when there is no line to show', (view, selector, text) => {
    const { section } = draw(view);
    expect(section.querySelector('h2')!.textContent).toBe('Tables détectées');
    expect(section.querySelector(selector)!.textContent).toBe(text);
    expect(section.querySelectorAll('.live-table')).toHaveLength(0);
  });

  it('draws one line per table with room, association, hand, cards and star', () => {
    const { section } = draw(
      shown([
        line(),
        line({
          room: 'pokerstars',
          table_identifier: 'Halley II',
          table_name: '',
          hand: { ...hand('pokerstars:Halley II:7', { is_favorite: true }), hero_cards: null },
        }),
        line({ table_identifier: 'Bordeaux', table_name: 'Bordeaux', hand: null }),
      ]),
      { winamax: false, pokerstars: true },
    );
    const lines = [...section.querySelectorAll<HTMLElement>('.live-table')];
    expect(lines.map(lineText)).toEqual([
      [
        'Winamax · Nice 05',
        'Alignement à confirmer',
        'Main 1',
        'Cartes Hero : Ah Kd',
        '☆ Ajouter aux favoris',
      ],
      [
        'PokerStars · Halley II',
        'Fenêtre associée',
        'Main 7',
        'Cartes Hero inconnues',
        '★ Retirer des favoris',
      ],
      ['Winamax · Bordeaux', 'Alignement à confirmer', 'Aucune main confirmée'],
    ]);
    expect(lines[0].querySelector('.management-cards')).not.toBeNull();
    const stars = screen.getAllByRole('button', { name: /main/ });
    expect(stars.map((star) => [star.getAttribute('aria-label'), star.getAttribute('aria-pressed')])).toEqual(
      [
        ['Ajouter aux favoris · main 1', 'false'],
        ['Retirer des favoris · main 7', 'true'],
      ],
    );
    expect(stars[0].querySelector('span')!.getAttribute('aria-hidden')).toBe('true');
  });

  it.each<[RowStatus, string | null, boolean, string[]]>([
    ['ready', 'Favori enregistré', false, ['Favori enregistré']],
    ['conflict', 'Ce favori a été modifié ailleurs.', false, ['Ce favori a été modifié ailleurs.']],
    ['saving', null, true, ['Enregistrement…']],
    [
      'uncertain',
      'Enregistrement incertain. Réessayez pour vérifier.',
      true,
      ['Enregistrement incertain. Réessayez pour vérifier.', 'Réessayer'],
    ],
    [
      'unavailable',
      'Impossible de vérifier ce favori.',
      true,
      ['Impossible de vérifier ce favori.', 'Réessayer'],
    ],
  ])('a %s line: message %s, star dimmed %s', (status, message, dimmed, after) => {
    const row = line({ status, message });
    const { section, onToggle, onRetry } = draw(shown([row]));
    expect(lineText(section).slice(5)).toEqual(after);
    const star = screen.getByRole('button', { name: 'Ajouter aux favoris · main 1' });
    expect(star.getAttribute('aria-disabled')).toBe(dimmed ? 'true' : null);
    // a dimmed star stays clickable: the store decides
    fireEvent.click(star);
    expect(onToggle).toHaveBeenCalledWith(row);
    if (message) expect(screen.getByRole('status').textContent).toBe(message);
    const retry = screen.queryByRole('button', { name: 'Réessayer' });
    if (retry) {
      fireEvent.click(retry);
      expect(onRetry).toHaveBeenCalledWith(row);
    }
  });

  it('shows a hand without a known favourite as unavailable, with "Réessayer"', () => {
    const { section } = draw(shown([line({ hand: hand(NICE, null), status: 'unavailable' })]));
    expect(lineText(section).slice(4)).toEqual(['Favori indisponible', 'Réessayer']);
  });

  it('shows texts from the service as text, never as markup', () => {
    const markup = '<img src=x onerror="window.injected=1">';
    const { section } = draw(
      shown([line({ table_name: markup, hand: { ...hand(NICE), hand_id: `<b>${markup}</b>` } })]),
    );
    expect(section.querySelector('img, b')).toBeNull();
    expect(lineText(section)[0]).toBe(`Winamax · ${markup}`);
    expect(lineText(section)[2]).toBe(`Main <b>${markup}</b>`);
  });

  it('replaces the star when the line takes a new epoch, and keeps it otherwise', () => {
    const { rerender, props } = draw(shown([line()]));
    const star = () => screen.getByRole('button', { name: /main 1/ });
    const first = star();
    rerender(<DetectedTables {...props} view={shown([line({ status: 'saving' })])} />);
    expect(star()).toBe(first);
    rerender(<DetectedTables {...props} view={shown([line({ epoch: 2 })])} />);
    expect(star()).not.toBe(first);
  });
});
