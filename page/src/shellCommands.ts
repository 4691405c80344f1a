// The shell's commands the page calls, each with its arguments and the shell's conversion of each argument
// (the names of the shell's accessors: text, int64, boolean, hit_rects). A unit test compares this map with the
// shell's command table. Answers stay unknown: every caller checks what it receives.
import type { HitRect } from './overlay/hitRectangles';

export const SHELL_COMMANDS = {
  desktop_backend_status: {},
  desktop_update_version: {},
  desktop_check_update: {},
  desktop_install_update: { version: 'text' },
  create_table_overlay: { label: 'text', ownerHandle: 'int64', ownerTitle: 'text', title: 'text' },
  set_overlay_regions: { rects: 'hit_rects' },
  set_overlay_editing: { editing: 'boolean' },
  overlay_at_cursor: {},
} as const satisfies Record<string, Record<string, keyof ArgumentTypes>>;

interface ArgumentTypes {
  text: string;
  int64: number;
  boolean: boolean;
  hit_rects: readonly HitRect[];
}

export type ShellCommand = keyof typeof SHELL_COMMANDS;

type Conversions<C extends ShellCommand> = (typeof SHELL_COMMANDS)[C];

export type ShellCommandArgs<C extends ShellCommand> = {
  -readonly [K in keyof Conversions<C>]: ArgumentTypes[Conversions<C>[K] & keyof ArgumentTypes];
};

/** The arguments after the command's name: none for a command that takes none. */
export type ShellCommandRest<C extends ShellCommand> = [keyof ShellCommandArgs<C>] extends [never]
  ? []
  : [args: ShellCommandArgs<C>];
