import { expect, type APIRequestContext, type Page } from '@playwright/test';
import { installFakeShell, shellCalls, type Outcome } from './support/fakeShell';
import { clearFaults, type Fault, injectFault, SERVICE, test } from './support/service';

// The player panel of a real overlay page over the service stand-in: one table, in a fixed window, seats Lulu
// and Zoé, whose id needs encoding.
const ODD_ID = 'a/b é 😀';

const SCENARIO = {
  simulation: { hand_interval_ms: 0 },
  tables: [
    {
      room: 'winamax',
      table_identifier: 'Nice 05',
      table_name: 'Nice 05',
      executable: 'Winamax.exe',
      format_scope: 'cash_game',
      seat_capacity: 6,
      hero_seat: 1,
      window: { handle: 4242, title: 'Winamax Nice 05', left: 20, top: 30, width: 500, height: 360 },
      players: [
        {
          player_id: 'wmx-1',
          name: 'Lulu',
          seat: 2,
          hands: 620,
          profile: {
            preflop_category: 'reg',
            postflop_category: 'passif',
            key_action_subtags: ['gambler'],
            metrics: { vpip: [347, 620] },
            consultation: true,
            key_actions: [{ action_id: 'a1', label: 'Limp puis call', occurrences: 1 }],
          },
        },
        { player_id: ODD_ID, name: 'Zoé', seat: 3, hands: 1, profile: null },
      ],
      hands: [],
    },
  ],
};

test.use({ viewport: { width: 800, height: 600 } });

test.beforeEach(async ({ request }) => {
  expect((await request.post(`${SERVICE}/control/reset`)).ok()).toBe(true);
  const loaded = await request.put(`${SERVICE}/control/scenario`, { data: SCENARIO });
  expect(loaded.ok(), await loaded.text()).toBe(true);
});

test.afterEach(async ({ request }) => {
  await clearFaults(request);
});

const accepted: Outcome = { value: null };

async function openOverlay(page: Page, editingMode: Outcome[] = [accepted]) {
  await installFakeShell(page, {
    commands: {
      set_overlay_editing: editingMode,
      set_overlay_regions: [accepted],
      overlay_at_cursor: [{ value: true }],
    },
  });
  await page.goto('/?overlay=4242');
}

const markerBody = (page: Page, name: string) =>
  page
    .locator('.hud-marker', { has: page.getByRole('button', { name: `Déplacer le repère de ${name}` }) })
    .locator('.hud-marker-body');

/** Opens the panel of a player on its notes page. */
async function consult(page: Page, name: string) {
  await markerBody(page, name).hover();
  const next = page.getByRole('button', { name: 'Voir les actions clés et la note' });
  await expect(page.getByRole('region', { name: `Historique de ${name}` })).toBeVisible();
  if (await next.isVisible()) await next.click();
  await expect(page.getByRole('heading', { name: 'Note manuelle' })).toBeVisible();
}

async function openPanel(page: Page, editingMode: Outcome[] = [accepted]) {
  await openOverlay(page, editingMode);
  await consult(page, 'Lulu');
}

/** The pointer leaves the marker: the panel closes. */
async function leave(page: Page) {
  await page.mouse.move(5, 5);
  await expect(page.locator('.hud-hover-panel')).toHaveCount(0);
}

const editor = (page: Page, name = 'Lulu') => page.getByRole('textbox', { name: `Note manuelle de ${name}` });
const button = (page: Page, name: string) => page.getByRole('button', { name, exact: true });
const noteText = (page: Page) => page.locator('.hud-note-read .hud-note-text');
const editingCalls = async (page: Page) =>
  (await shellCalls(page)).filter(({ command }) => command === 'set_overlay_editing').map(({ args }) => args);

async function storedNote(request: APIRequestContext, playerId = 'wmx-1') {
  const answer = await request.get(`${SERVICE}/players/${encodeURIComponent(playerId)}/note`);
  return (await answer.json()) as { text: string; revision: number };
}

async function noteWrites(request: APIRequestContext) {
  const answer = await request.get(`${SERVICE}/control/history/notes`);
  const { history } = (await answer.json()) as {
    history: { player_id: string; body: string; outcome: string }[];
  };
  return history.map(({ player_id: playerId, body, outcome }) => ({
    playerId,
    body: JSON.parse(body) as unknown,
    outcome,
  }));
}

test('a new note: the editor takes the focus, the saved text shows at once and the service holds it', async ({
  page,
  request,
}) => {
  await openPanel(page);
  await expect(noteText(page)).toHaveText('Aucune note manuelle');
  await button(page, 'Ajouter une note').click();
  await expect(editor(page)).toBeFocused();
  expect(await editingCalls(page)).toEqual([{ editing: true }]);

  await page.keyboard.type('Limpe souvent');
  await page.keyboard.press('Enter');
  await page.keyboard.type('paie les rivières');
  await expect(page.locator('.hud-note-draft')).toHaveText('Brouillon non enregistré');
  await button(page, 'Enregistrer').click();

  await expect(noteText(page)).toHaveText('Limpe souvent\npaie les rivières');
  await expect(button(page, 'Modifier')).toBeVisible();
  await expect(page.locator('.hud-note-draft')).toHaveCount(0);
  expect(await editingCalls(page)).toEqual([{ editing: true }, { editing: false }]);
  expect(await storedNote(request)).toMatchObject({ text: 'Limpe souvent\npaie les rivières', revision: 1 });
});

const FAILURES: [string, Omit<Fault, 'path'>, string][] = [
  ['an invalid note', { status: 422 }, 'Note invalide : vérifiez sa longueur.'],
  ['a service error', { status: 503 }, 'Enregistrement impossible. Votre brouillon est conservé.'],
  ['a dropped connection', { drop: true }, 'Failed to fetch'],
];

for (const [name, fault, message] of FAILURES) {
  test(`${name} shows its message, keeps the draft, and the next save stores it`, async ({
    page,
    request,
  }) => {
    // every attempt fails: the browser may retry a PUT whose connection was dropped
    await injectFault(request, { method: 'PUT', path: '/players/wmx-1/note', ...fault });
    await openPanel(page);
    await button(page, 'Ajouter une note').click();
    await editor(page).fill('à garder');
    await button(page, 'Enregistrer').click();

    await expect(page.getByRole('alert')).toHaveText(message);
    await expect(editor(page)).toHaveValue('à garder');
    await expect(editor(page)).toBeEnabled();
    await expect(page.locator('.hud-note-draft')).toBeVisible();
    expect(await storedNote(request)).toMatchObject({ text: '', revision: 0 });

    await clearFaults(request);
    await button(page, 'Enregistrer').click();
    await expect(noteText(page)).toHaveText('à garder');
    await expect(page.getByRole('alert')).toHaveCount(0);
    expect(await storedNote(request)).toMatchObject({ text: 'à garder', revision: 1 });
  });
}

test('a note written elsewhere meanwhile: the conflict message, then the typed text is stored', async ({
  page,
  request,
}) => {
  await openPanel(page);
  await button(page, 'Ajouter une note').click();
  await editor(page).fill('ma version');
  const elsewhere = await request.put(`${SERVICE}/players/wmx-1/note`, {
    data: { text: 'autre version', expected_revision: 0 },
  });
  expect(elsewhere.ok()).toBe(true);

  await button(page, 'Enregistrer').click();
  await expect(page.getByRole('alert')).toHaveText(
    'La note a été modifiée ailleurs. Vérifiez votre brouillon puis enregistrez à nouveau.',
  );
  await expect(editor(page)).toHaveValue('ma version');

  await button(page, 'Enregistrer').click();
  await expect(noteText(page)).toHaveText('ma version');
  expect(await storedNote(request)).toMatchObject({ text: 'ma version', revision: 2 });
  expect((await noteWrites(request)).map(({ body, outcome }) => [body, outcome])).toEqual([
    [{ text: 'autre version', expected_revision: 0 }, 'applied'],
    [{ text: 'ma version', expected_revision: 0 }, 'conflict'],
    [{ text: 'ma version', expected_revision: 1 }, 'applied'],
  ]);
});

test('the counter counts characters outside the basic plane as one; 2001 are refused before sending', async ({
  page,
  request,
}) => {
  await openPanel(page);
  await button(page, 'Ajouter une note').click();
  const counter = page.locator('.hud-note-counter');

  await editor(page).fill('😀'.repeat(2001));
  await expect(counter).toHaveText('2001/2 000 caractères');
  await button(page, 'Enregistrer').click();
  await expect(page.getByRole('alert')).toHaveText('La note ne peut pas dépasser 2 000 caractères.');
  expect(await noteWrites(request)).toEqual([]);

  await editor(page).press('Backspace');
  await expect(counter).toHaveText('2000/2 000 caractères');
  await expect(page.getByRole('alert')).toHaveCount(0);
  await button(page, 'Enregistrer').click();
  await expect(button(page, 'Modifier')).toBeVisible();
  expect(await storedNote(request)).toMatchObject({ text: '😀'.repeat(2000) });
});

test('the text area and both buttons are disabled while the save is in flight', async ({ page, request }) => {
  await injectFault(request, { method: 'PUT', path: '/players/wmx-1/note', delay_ms: 1500, times: 1 });
  await openPanel(page);
  await button(page, 'Ajouter une note').click();
  await editor(page).fill('lent');
  await button(page, 'Enregistrer').click();

  await expect(editor(page)).toBeDisabled();
  await expect(button(page, 'Enregistrer')).toBeDisabled();
  await expect(button(page, 'Annuler')).toBeDisabled();
  await expect(noteText(page)).toHaveText('lent');
});

test('a refusal of editing mode shows its message and opens no editor', async ({ page }) => {
  await openPanel(page, [{ refuse: 'Fenêtre HUD attendue' }, accepted]);
  await button(page, 'Ajouter une note').click();
  await expect(page.getByRole('alert')).toHaveText("Impossible d'activer la saisie. Réessayez.");
  await expect(editor(page)).toHaveCount(0);
  expect(await editingCalls(page)).toEqual([{ editing: true }, { editing: false }]);

  await button(page, 'Ajouter une note').click();
  await expect(editor(page)).toBeFocused();
  await expect(page.getByRole('alert')).toHaveCount(0);
});

test('leaving the marker keeps the draft; editing again resumes it; cancel drops it', async ({
  page,
  request,
}) => {
  await openPanel(page);
  await button(page, 'Ajouter une note').click();
  await editor(page).fill('en cours');
  await leave(page);
  expect(await editingCalls(page)).toEqual([{ editing: true }, { editing: false }]);

  await consult(page, 'Lulu');
  await expect(noteText(page)).toHaveText('Aucune note manuelle');
  await expect(page.locator('.hud-note-draft')).toHaveText('Brouillon non enregistré');
  await button(page, 'Ajouter une note').click();
  await expect(editor(page)).toHaveValue('en cours');

  await button(page, 'Annuler').click();
  await expect(page.locator('.hud-note-draft')).toHaveCount(0);
  expect(await editingCalls(page)).toEqual([
    { editing: true },
    { editing: false },
    { editing: true },
    { editing: false },
  ]);
  expect(await noteWrites(request)).toEqual([]);
});

test('a save that ends after the panel closed still shows on return', async ({ page, request }) => {
  await injectFault(request, { method: 'PUT', path: '/players/wmx-1/note', delay_ms: 1000, times: 1 });
  await openPanel(page);
  await button(page, 'Ajouter une note').click();
  await editor(page).fill('tardive');
  await button(page, 'Enregistrer').click();
  await leave(page);
  await expect.poll(async () => (await storedNote(request)).text).toBe('tardive');

  await consult(page, 'Lulu');
  await expect(noteText(page)).toHaveText('tardive');
  await expect(page.locator('.hud-note-draft')).toHaveCount(0);
  expect(await editingCalls(page)).toEqual([{ editing: true }, { editing: false }]);
});

test('the note of a player whose id needs encoding reaches that player', async ({ page, request }) => {
  await openPanel(page);
  await consult(page, 'Zoé');
  await expect(page.locator('.hud-hover-note')).toHaveCount(0);
  await button(page, 'Ajouter une note').click();
  await editor(page, 'Zoé').fill('encodée');
  await button(page, 'Enregistrer').click();
  await expect(noteText(page)).toHaveText('encodée');
  expect(await storedNote(request, ODD_ID)).toMatchObject({ text: 'encodée' });
  expect((await noteWrites(request)).map(({ playerId }) => playerId)).toEqual([ODD_ID]);
  await expect(page.locator('.hud-hover-footer')).toHaveText('1 main historique');
});

test.describe('look', () => {
  test.use({ deviceScaleFactor: 2 });

  test('the panel stylesheet applies; screenshots of both pages', async ({ page }) => {
    await openOverlay(page);
    const panel = page.locator('.hud-hover-panel');
    await markerBody(page, 'Lulu').hover();
    const style = (selector: string, property: string) =>
      panel
        .locator(selector)
        .first()
        .evaluate((element, name) => getComputedStyle(element).getPropertyValue(name), property);
    expect(await style('.hud-hover-stats', 'grid-template-columns')).toMatch(/^(\d+(\.\d+)?)px \1px$/);
    expect(await style('.hud-hover-tags .hud-chip', 'background-color')).toBe('rgb(52, 50, 73)');
    expect(await style('.hud-hover-navigation button', 'font-size')).toBe('18px');
    await panel.screenshot({ path: 'e2e-out/player-panel-stats.png' });

    await panel.getByRole('button', { name: 'Voir les actions clés et la note' }).click();
    await button(page, 'Ajouter une note').click();
    await editor(page).fill('😀'.repeat(2001));
    await button(page, 'Enregistrer').click();
    expect(await style('.hud-note-error', 'color')).toBe('rgb(255, 170, 165)');
    expect(await style('textarea', 'resize')).toBe('vertical');
    await panel.screenshot({ path: 'e2e-out/player-panel-editor.png' });
  });
});
