// Notes typed in a real overlay window over a real table window, with the service stand-in: the keyboard goes to
// the note only while it is being typed, then back to the table. Needs xdotool and the table_window program.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { launchOverTable, openNotes } from './lib/hud.mjs';
import { activeWindow, keyboardWindow, xdotool } from './lib/tables.mjs';
import { waitFor } from './lib/webdriver.mjs';

const SERVICE = 'http://127.0.0.1:8100';
const TABLE_TITLE = 'Winamax Nice 05';
const PLAYER_ID = 'wmx 1/é';

const scenario = {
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
      // no handle: the service matches the real window with this title
      window: { title: TABLE_TITLE, left: 0, top: 0, width: 800, height: 600 },
      players: [{ player_id: PLAYER_ID, name: 'Lulu', seat: 2, hands: 620, profile: null }],
      hands: [],
    },
  ],
};

const noteUrl = `${SERVICE}/players/${encodeURIComponent(PLAYER_ID)}/note`;
const storedNote = async () => (await fetch(noteUrl)).json();

describe('notes typed in an overlay window', () => {
  let hud;
  const page = (script, ...args) => hud.page(script, ...args);
  const noteShown = () =>
    page(`return document.querySelector('.hud-note-read .hud-note-text')?.textContent ?? null`);
  const editorValue = () => page(`return document.querySelector('.hud-note-editor textarea')?.value ?? null`);

  async function startEditing(button) {
    await hud.pointAt('button', button);
    await waitFor(() => page(`return document.activeElement?.tagName === 'TEXTAREA'`), {
      what: 'the editor focus',
    });
    assert.equal(keyboardWindow(), hud.overlay, 'the overlay holds the keyboard while the note is typed');
    assert.notEqual(activeWindow(), hud.overlay, 'never taken for the active window');
  }

  before(async () => {
    hud = await launchOverTable({ title: TABLE_TITLE, tableIdentifier: 'Nice 05', scenario });
  });

  after(async () => {
    await hud?.close();
  });

  test('a note typed with real keys reaches the editor, not the table, and is saved', async () => {
    await openNotes(hud, 'Lulu');
    assert.equal(await noteShown(), 'Aucune note manuelle');
    await startEditing('Ajouter une note');

    xdotool('type', '--delay', '30', 'Relance light');
    await waitFor(async () => (await editorValue()) === 'Relance light', { what: 'the typed text' });
    assert.deepEqual(hud.table.keys, [], 'nothing typed reaches the table');

    await hud.pointAt('button', 'Enregistrer');
    await waitFor(async () => (await noteShown()) === 'Relance light', { what: 'the saved note' });
    const stored = await storedNote();
    assert.deepEqual([stored.text, stored.revision], ['Relance light', 1]);
    await waitFor(() => keyboardWindow() === hud.table.xid && activeWindow() === hud.table.xid, {
      what: 'the keyboard back on the table, active again',
    });

    xdotool('type', '--delay', '30', 'z');
    await waitFor(() => hud.table.keys.includes('z'), { what: 'keys reaching the table again' });
  });

  test('cancel gives the keyboard back the same way and keeps the saved note', async () => {
    await openNotes(hud, 'Lulu');
    await startEditing('Modifier');
    xdotool('type', '--delay', '30', ' ?');
    await waitFor(async () => (await editorValue()) === 'Relance light ?', { what: 'the typed text' });
    await hud.pointAt('button', 'Annuler');
    await waitFor(async () => (await noteShown()) === 'Relance light', { what: 'the reading view' });
    await waitFor(() => keyboardWindow() === hud.table.xid && activeWindow() === hud.table.xid, {
      what: 'the keyboard back on the table, active again',
    });
    assert.equal((await storedNote()).text, 'Relance light');
  });

  test('a note written elsewhere meanwhile gives the conflict message; the second save stores the typed text', async () => {
    await openNotes(hud, 'Lulu');
    await startEditing('Modifier');
    xdotool('key', 'ctrl+a');
    xdotool('type', '--delay', '30', 'Mienne');
    await waitFor(async () => (await editorValue()) === 'Mienne', { what: 'the typed text' });
    const elsewhere = await fetch(noteUrl, {
      method: 'PUT',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ text: 'Autre poste', expected_revision: 1 }),
    });
    assert.equal(elsewhere.status, 200);

    await hud.pointAt('button', 'Enregistrer');
    await waitFor(
      async () =>
        (await page(`return document.querySelector('.hud-note-error')?.textContent ?? null`)) ===
        'La note a été modifiée ailleurs. Vérifiez votre brouillon puis enregistrez à nouveau.',
      { what: 'the conflict message' },
    );
    assert.equal(await editorValue(), 'Mienne');
    await hud.pointAt('button', 'Enregistrer');
    await waitFor(async () => (await noteShown()) === 'Mienne', { what: 'the saved note' });
    assert.equal((await storedNote()).text, 'Mienne');
    await waitFor(() => keyboardWindow() === hud.table.xid && activeWindow() === hud.table.xid, {
      what: 'the keyboard back on the table, active again',
    });
    // a key of our own after the text: once it arrives, anything typed before it has arrived too
    xdotool('type', '--delay', '30', 'x');
    await waitFor(() => hud.table.keys.includes('x'), { what: 'the key after the text' });
    assert.deepEqual(hud.table.keys, ['z', 'x'], 'nothing of the note reached the table');
  });
});
