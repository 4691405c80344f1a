// Figures of the note editor in a real overlay window, printed and never asserted: from "Modifier" to the text
// area holding the focus (the shell grants editing mode first), and from "Enregistrer" to the reading view showing
// the saved note, over 50 saves to the service stand-in. Run by scripts/bench.sh under a private display.
import { launchOverTable, openNotes } from './lib/hud.mjs';

const SAVES = 50;
const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor((sorted.length * p) / 100))];

const hud = await launchOverTable({
  title: 'Winamax Bench 01',
  tableIdentifier: 'Bench 01',
  scenario: {
    simulation: { hand_interval_ms: 0 },
    tables: [
      {
        room: 'winamax',
        table_identifier: 'Bench 01',
        table_name: 'Bench 01',
        executable: 'Winamax.exe',
        format_scope: 'cash_game',
        seat_capacity: 6,
        hero_seat: 1,
        window: { title: 'Winamax Bench 01', left: 0, top: 0, width: 800, height: 600 },
        players: [{ player_id: 'bench-1', name: 'Lulu', seat: 2, hands: 620, profile: null }],
        hands: [],
      },
    ],
  },
});
try {
  await openNotes(hud, 'Lulu');
  // the pointer stays on the panel, so the panel stays open while the page clicks its own buttons
  await hud.pointAt('button', 'Revenir aux statistiques', { click: false });
  await hud.app.session.setScriptTimeout(300_000);
  const figures = await hud.app.session.executeAsync(
    `const [saves, done] = arguments;
     const button = (name) => [...document.querySelectorAll('.hud-hover-panel button')].find((b) => b.textContent === name);
     const when = (test) => new Promise((resolve) => {
       if (test()) return resolve(performance.now());
       const observer = new MutationObserver(() => {
         if (!test()) return;
         observer.disconnect();
         resolve(performance.now());
       });
       observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
     });
     const focused = () => new Promise((resolve) => {
       const onFocus = (event) => {
         if (event.target.tagName !== 'TEXTAREA') return;
         document.removeEventListener('focusin', onFocus);
         resolve(performance.now());
       };
       document.addEventListener('focusin', onFocus);
     });
     (async () => {
       const focus = [];
       const save = [];
       for (let i = 0; i < saves; i++) {
         const edit = button('Modifier') ?? button('Ajouter une note');
         const hasFocus = focused();
         const opened = performance.now();
         edit.click();
         focus.push((await hasFocus) - opened);
         const area = document.querySelector('.hud-note-editor textarea');
         const text = 'note ' + i;
         area.value = text;
         area.dispatchEvent(new InputEvent('input', { bubbles: true }));
         await when(() => button('Enregistrer') && !button('Enregistrer').disabled);
         const clicked = performance.now();
         button('Enregistrer').click();
         save.push((await when(() => document.querySelector('.hud-note-read .hud-note-text')?.textContent === text)) - clicked);
         // the keyboard goes back to the table before the next round
         await new Promise((resolve) => setTimeout(resolve, 50));
       }
       return { focus, save };
     })().then(done, (error) => done({ error: String(error) }));`,
    SAVES,
  );
  if (figures.error) throw new Error(figures.error);
  for (const [name, times] of [
    ['"Modifier" to the text area focused (editing mode granted by the shell)', figures.focus],
    [`"Enregistrer" to the saved note shown (${SAVES} saves)`, figures.save],
  ]) {
    const sorted = [...times].sort((a, b) => a - b);
    console.log(
      `note editor, ${name}: p50 ${percentile(sorted, 50).toFixed(1)} ms, p95 ${percentile(sorted, 95).toFixed(1)} ms`,
    );
  }
} finally {
  await hud.close();
}
