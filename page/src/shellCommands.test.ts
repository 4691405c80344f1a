// @vitest-environment node
// The page's command map against the shell's command table, read from the shell's source. Window, event and
// link operations are other kinds of bridge message, not commands, so they are not in either.
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { SHELL_COMMANDS } from './shellCommands';

const TABLE_SOURCE = new URL('../../shell/app/commands.cpp', import.meta.url);

/** Each registered command with the accessor and key of every argument it converts. */
function shellCommandTable(source: string): Map<string, string[]> {
  const registrations = [...source.matchAll(/commands\.push_back\(\{\s*"([^"]+)"/g)];
  const table = new Map<string, string[]>();
  registrations.forEach((registration, i) => {
    const body = source.slice(registration.index, registrations[i + 1]?.index ?? source.length);
    const args = [...body.matchAll(/args\.(\w+)\("([^"]+)"\)/g)].map(
      ([, accessor, key]) => `${key}: ${accessor}`,
    );
    table.set(registration[1], args.sort());
  });
  return table;
}

describe('the command map', () => {
  const source = readFileSync(TABLE_SOURCE, 'utf8');
  const shell = shellCommandTable(source);

  it('reads every registration of the shell table', () => {
    // each registration says where it runs: one registered in another form would go unread here
    expect(shell.size).toBeGreaterThan(0);
    expect(source.match(/RunsOn::/g)?.length).toBe(shell.size);
  });

  it('names exactly the commands the shell registers', () => {
    const page = Object.keys(SHELL_COMMANDS);
    expect({
      missingFromShell: page.filter((name) => !shell.has(name)),
      missingFromPage: [...shell.keys()].filter((name) => !page.includes(name)),
    }).toEqual({ missingFromShell: [], missingFromPage: [] });
  });

  it.each(Object.entries(SHELL_COMMANDS))('gives %s the arguments the shell converts', (name, args) => {
    const page = Object.entries(args).map(([key, accessor]) => `${key}: ${accessor}`);
    expect({ [name]: page.sort() }).toEqual({ [name]: shell.get(name) ?? 'not in the shell table' });
  });
});
