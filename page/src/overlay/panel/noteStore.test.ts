import { describe, expect, it } from 'vitest';
import type { ManualNote } from '../../records/windowMatches';
import { NOTE_ERRORS } from './noteErrors';
import { effectiveNote, playerKey } from './noteStore';
import { NotePlay, notePlayer, noteRecord, serviceNote, settle } from './testing/notePlay';

const STORED = noteRecord('old', 3);
const PLAYER = notePlayer('p 1', STORED);
const URL_OF_PLAYER = 'http://127.0.0.1:8100/players/p%201/note';
const ASTRAL = '😀';

type Step =
  | 'edit'
  | 'save'
  | 'cancel'
  | 'close'
  | 'reopen'
  | 'shell accepts'
  | 'shell refuses'
  | 'drop'
  | ['type', string]
  | ['reply', number, ManualNote?]
  | ['reply body', unknown];

interface Expected {
  drafts?: Record<string, { text: string; revision: number }>;
  errors?: Record<string, string>;
  cache?: Record<string, ManualNote>;
  editing?: boolean;
  saving?: boolean;
  shell: boolean[];
  /** Each request as "METHOD expected_revision" (a GET has none). */
  requests?: string[];
}

async function play(steps: Step[], inShell = true): Promise<NotePlay> {
  const play = new NotePlay(inShell);
  for (const step of steps) {
    if (step === 'edit') void play.store.startEditing(PLAYER);
    else if (step === 'save') void play.store.save(PLAYER);
    else if (step === 'cancel') play.store.cancel(PLAYER.playerId);
    else if (step === 'close') {
      play.consulting = false;
      play.store.endEditing();
    } else if (step === 'reopen') play.consulting = true;
    else if (step === 'shell accepts' || step === 'shell refuses') play.answerShell(step === 'shell accepts');
    else if (step === 'drop') play.answerService('drop');
    else if (step[0] === 'type') play.store.changeDraft(PLAYER.playerId, step[1]);
    else if (step[0] === 'reply')
      play.answerService({ status: step[1], body: step[2] && serviceNote(step[2]) });
    else play.answerService({ status: 200, body: step[1] });
    await settle();
  }
  return play;
}

function observed(play: NotePlay): Expected {
  const state = play.store.getState();
  const byPlayer = <V>(map: ReadonlyMap<string, V>) =>
    Object.fromEntries([...map].map(([key, value]) => [JSON.parse(key) as string, value]));
  return {
    drafts: byPlayer(state.drafts),
    errors: byPlayer(state.errors),
    cache: byPlayer(state.cache),
    editing: state.edited === playerKey(PLAYER.playerId),
    saving: state.saving.size > 0,
    shell: play.shellCalls,
    requests: play.requests.map(({ method, body }) =>
      method === 'PUT' ? `PUT ${(body as { expected_revision: number }).expected_revision}` : method,
    ),
  };
}

const typed = (text: string, revision = 3) => ({ 'p 1': { text, revision } });
const EDITING: Step[] = ['edit', 'shell accepts'];

describe('note editing, one player', () => {
  const cases: [string, Step[], Expected][] = [
    [
      'the editor opens once the shell accepts, on a draft of the stored note',
      EDITING,
      { drafts: typed('old'), editing: true, shell: [true], requests: [] },
    ],
    [
      'nothing opens while the shell has not answered',
      ['edit'],
      { drafts: {}, editing: false, shell: [true], requests: [] },
    ],
    [
      'a refusal of the shell shows its message and releases the mode',
      ['edit', 'shell refuses'],
      { drafts: {}, errors: { 'p 1': NOTE_ERRORS.editingRefused }, editing: false, shell: [true, false] },
    ],
    [
      'a panel closed before the shell answers opens nothing, and "off" follows "on"',
      ['edit', 'close', 'shell accepts'],
      { drafts: {}, errors: {}, editing: false, shell: [true, false] },
    ],
    [
      'a refusal arriving after the panel closed changes nothing more',
      ['edit', 'close', 'shell refuses'],
      { drafts: {}, errors: {}, editing: false, shell: [true, false] },
    ],
    [
      'a saved note goes to the cache, the draft goes and the keyboard is given back',
      [...EDITING, ['type', 'abc'], 'save', ['reply', 200, noteRecord('abc', 4)]],
      {
        drafts: {},
        errors: {},
        cache: { 'p 1': noteRecord('abc', 4) },
        editing: false,
        saving: false,
        shell: [true, false],
        requests: ['PUT 3'],
      },
    ],
    [
      'the controls are held while the save is in flight',
      [...EDITING, ['type', 'abc'], 'save'],
      { drafts: typed('abc'), editing: true, saving: true, shell: [true], requests: ['PUT 3'] },
    ],
    [
      'a second save and typing are refused while the first save runs',
      [...EDITING, ['type', 'abc'], 'save', 'save', ['type', 'abcd']],
      { drafts: typed('abc'), saving: true, shell: [true], requests: ['PUT 3'] },
    ],
    [
      'a conflict reads the note again and rebases the draft, keeping the text',
      [...EDITING, ['type', 'abc'], 'save', ['reply', 409], ['reply', 200, noteRecord('other', 7)]],
      {
        drafts: typed('abc', 7),
        errors: { 'p 1': NOTE_ERRORS.conflict },
        cache: { 'p 1': noteRecord('other', 7) },
        editing: true,
        saving: false,
        shell: [true],
        requests: ['PUT 3', 'GET'],
      },
    ],
    [
      'after a conflict the next save overwrites with the typed text',
      [
        ...EDITING,
        ['type', 'abc'],
        'save',
        ['reply', 409],
        ['reply', 200, noteRecord('other', 7)],
        'save',
        ['reply', 200, noteRecord('abc', 8)],
      ],
      {
        drafts: {},
        errors: {},
        cache: { 'p 1': noteRecord('abc', 8) },
        editing: false,
        shell: [true, false],
        requests: ['PUT 3', 'GET', 'PUT 7'],
      },
    ],
    [
      'a conflict whose read-back fails keeps the draft as it was',
      [...EDITING, ['type', 'abc'], 'save', ['reply', 409], 'drop'],
      {
        drafts: typed('abc'),
        errors: { 'p 1': NOTE_ERRORS.conflict },
        cache: {},
        editing: true,
        shell: [true],
      },
    ],
    [
      'an invalid note keeps the draft',
      [...EDITING, ['type', 'abc'], 'save', ['reply', 422]],
      {
        drafts: typed('abc'),
        errors: { 'p 1': NOTE_ERRORS.invalid },
        editing: true,
        saving: false,
        shell: [true],
      },
    ],
    [
      'any other status keeps the draft',
      [...EDITING, ['type', 'abc'], 'save', ['reply', 503]],
      {
        drafts: typed('abc'),
        errors: { 'p 1': NOTE_ERRORS.refused },
        editing: true,
        saving: false,
        shell: [true],
      },
    ],
    [
      'no answer at all shows the client’s message and keeps the draft',
      [...EDITING, ['type', 'abc'], 'save', 'drop'],
      {
        drafts: typed('abc'),
        errors: { 'p 1': 'Failed to fetch' },
        editing: true,
        saving: false,
        shell: [true],
      },
    ],
    [
      'a success whose body is not a note keeps the draft',
      [...EDITING, ['type', 'abc'], 'save', ['reply body', { text: 5, revision: '4' }]],
      {
        drafts: typed('abc'),
        errors: { 'p 1': NOTE_ERRORS.refused },
        cache: {},
        editing: true,
        shell: [true],
      },
    ],
    [
      'more than 2000 code points is refused before sending',
      [...EDITING, ['type', ASTRAL.repeat(2001)], 'save'],
      { errors: { 'p 1': NOTE_ERRORS.tooLong }, saving: false, requests: [], shell: [true] },
    ],
    [
      '2000 code points outside the basic plane are sent',
      [...EDITING, ['type', ASTRAL.repeat(2000)], 'save'],
      { errors: {}, saving: true, requests: ['PUT 3'], shell: [true] },
    ],
    [
      'typing clears the error',
      [...EDITING, ['type', 'abc'], 'save', ['reply', 503], ['type', 'abcd']],
      { drafts: typed('abcd'), errors: {}, shell: [true] },
    ],
    [
      'cancel drops the draft and the error and gives the keyboard back',
      [...EDITING, ['type', 'abc'], 'save', ['reply', 503], 'cancel'],
      { drafts: {}, errors: {}, editing: false, shell: [true, false] },
    ],
    [
      'closing the panel keeps the draft and the error',
      [...EDITING, ['type', 'abc'], 'save', ['reply', 422], 'close'],
      { drafts: typed('abc'), errors: { 'p 1': NOTE_ERRORS.invalid }, editing: false, shell: [true, false] },
    ],
    [
      'editing again resumes the draft as typed and clears the error',
      [...EDITING, ['type', 'abc'], 'save', ['reply', 422], 'close', 'shell accepts', 'reopen', ...EDITING],
      { drafts: typed('abc'), errors: {}, editing: true, shell: [true, false, true] },
    ],
    [
      'a success arriving after the panel closed still stores, and sends no second "off"',
      [...EDITING, ['type', 'abc'], 'save', 'close', ['reply', 200, noteRecord('abc', 4)]],
      {
        drafts: {},
        errors: {},
        cache: { 'p 1': noteRecord('abc', 4) },
        editing: false,
        saving: false,
        shell: [true, false],
      },
    ],
    [
      'a failure arriving after the panel closed keeps the draft with its error',
      [...EDITING, ['type', 'abc'], 'save', 'close', ['reply', 500]],
      { drafts: typed('abc'), errors: { 'p 1': NOTE_ERRORS.refused }, editing: false, shell: [true, false] },
    ],
    [
      'a conflict arriving after the panel closed still rebases the draft',
      [...EDITING, ['type', 'abc'], 'save', 'close', ['reply', 409], ['reply', 200, noteRecord('x', 9)]],
      {
        drafts: typed('abc', 9),
        errors: { 'p 1': NOTE_ERRORS.conflict },
        editing: false,
        shell: [true, false],
      },
    ],
    [
      'a second start while the first waits opens once, for the latest',
      ['edit', 'edit', 'shell accepts', 'shell accepts'],
      { drafts: typed('old'), editing: true, shell: [true, true] },
    ],
    [
      'saving without a draft sends the stored note at its revision',
      ['save', ['reply', 200, noteRecord('old', 4)]],
      { drafts: {}, cache: { 'p 1': noteRecord('old', 4) }, requests: ['PUT 3'], shell: [] },
    ],
  ];

  it.each(cases)('%s', async (_name, steps, expected) => {
    const result = observed(await play(steps));
    expect(result).toMatchObject(expected);
  });

  it('sends the note to the encoded address with its body', async () => {
    const result = await play([...EDITING, ['type', 'é\nà'], 'save']);
    expect(result.requests).toEqual([
      { method: 'PUT', url: URL_OF_PLAYER, body: { text: 'é\nà', expected_revision: 3 } },
    ]);
  });

  it('outside the shell the editor opens at once and no command is sent', async () => {
    const result = await play(['edit', ['type', 'abc'], 'cancel'], false);
    expect(observed(result)).toMatchObject({ drafts: {}, editing: false, shell: [] });
    const opened = await play(['edit'], false);
    expect(observed(opened)).toMatchObject({ drafts: typed('old'), editing: true, shell: [] });
  });

  it('does not open an editor when no marker is consulted any more', async () => {
    const result = new NotePlay();
    void result.store.startEditing(PLAYER);
    await settle();
    result.consulting = false;
    result.answerShell(true);
    await settle();
    expect(observed(result)).toMatchObject({ drafts: {}, editing: false, shell: [true, false] });
  });
});

describe('notes of several players', () => {
  it('keeps drafts, errors and saves apart, including 7 and "7"', async () => {
    const play = new NotePlay(false);
    const number = notePlayer(7, noteRecord('', 0));
    const text = notePlayer('7', noteRecord('', 0));
    await play.store.startEditing(number);
    play.store.changeDraft(7, 'numéro');
    await play.store.startEditing(text);
    play.store.changeDraft('7', 'texte');
    void play.store.save(number);
    void play.store.save(text);
    await settle();
    expect(play.requests.map(({ url, body }) => [url, body])).toEqual([
      ['http://127.0.0.1:8100/players/7/note', { text: 'numéro', expected_revision: 0 }],
      ['http://127.0.0.1:8100/players/7/note', { text: 'texte', expected_revision: 0 }],
    ]);
    play.answerService({ status: 500 });
    play.answerService({ status: 200, body: serviceNote(noteRecord('texte', 1)) });
    await settle();
    expect(play.store.panelNote(number)).toMatchObject({ draft: 'numéro', error: NOTE_ERRORS.refused });
    expect(play.store.panelNote(text)).toMatchObject({
      note: noteRecord('texte', 1),
      dirty: false,
      error: '',
    });
  });
});

describe('effectiveNote', () => {
  const base = noteRecord('from the table', 3);
  it.each([
    ['no note saved here', undefined, base],
    ['an older note saved here', noteRecord('saved', 2), base],
    ['a note saved here at the same revision', noteRecord('saved', 3), noteRecord('saved', 3)],
    ['a newer note saved here', noteRecord('saved', 4), noteRecord('saved', 4)],
  ])('%s', (_name, cached, expected) => {
    expect(effectiveNote({ manualNote: base }, cached)).toEqual(expected);
  });

  it('a draft is dirty only while it differs from the effective note', async () => {
    const play = new NotePlay(false);
    await play.store.startEditing(PLAYER);
    expect(play.store.panelNote(PLAYER)).toMatchObject({ draft: 'old', dirty: false });
    play.store.changeDraft(PLAYER.playerId, 'new');
    expect(play.store.panelNote(PLAYER)).toMatchObject({ draft: 'new', dirty: true });
    play.store.endEditing();
    // the table now carries the same text from elsewhere
    expect(play.store.panelNote(notePlayer('p 1', noteRecord('new', 5)))).toMatchObject({ dirty: false });
  });
});
