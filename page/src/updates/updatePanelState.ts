// States of the update panel. The shell's refusal texts are never shown: each failure has our own sentence.

export interface UpdatePanelState {
  /** Version of the last check that found an update; empty when none. */
  found: string;
  status: string;
  checkEnabled: boolean;
  installShown: boolean;
  installEnabled: boolean;
  installText: string;
}

export function initialUpdatePanel(running: string): UpdatePanelState {
  return {
    found: '',
    status: `Version ${running}`,
    checkEnabled: true,
    installShown: false,
    installEnabled: true,
    installText: '',
  };
}

export function checkStarted(state: UpdatePanelState): UpdatePanelState {
  return { ...state, status: 'Recherche d’une mise à jour…', checkEnabled: false, installShown: false };
}

/** The check answered: a version text when an update exists, null when none. */
export function checkAnswered(
  state: UpdatePanelState,
  running: string,
  answer: string | null,
): UpdatePanelState {
  if (answer === null) {
    return { ...state, found: '', status: `La version ${running} est à jour.`, checkEnabled: true };
  }
  return {
    ...state,
    found: answer,
    status: 'Une mise à jour est disponible. Terminez vos opérations avant de l’installer.',
    checkEnabled: true,
    installShown: true,
    installEnabled: true,
    installText: `Installer la version ${answer}`,
  };
}

export function checkRefused(state: UpdatePanelState): UpdatePanelState {
  return {
    ...state,
    status: 'La recherche de mises à jour a échoué. Réessayez plus tard.',
    checkEnabled: true,
  };
}

export function installStarted(state: UpdatePanelState): UpdatePanelState {
  return {
    ...state,
    status: 'Téléchargement et vérification de la mise à jour…',
    checkEnabled: false,
    installEnabled: false,
  };
}

export function installAnswered(state: UpdatePanelState): UpdatePanelState {
  return { ...state, status: 'Installation de la mise à jour…' };
}

/** The shell's refusal when the installed version does not start (Linux): the running version goes on. */
export const newVersionCannotStart =
  'La nouvelle version de Velarin ne démarre pas : la version en cours continue.';

/** The install was refused with `reason` (the shell's text); only a new version that cannot start is told apart. */
export function installRefused(state: UpdatePanelState, running: string, reason: unknown): UpdatePanelState {
  return {
    ...state,
    status:
      reason === newVersionCannotStart
        ? `La nouvelle version n’a pas pu démarrer. Velarin reste en version ${running}.`
        : 'La mise à jour n’a pas pu être installée. Relancez la vérification.',
    checkEnabled: true,
    installShown: false,
    installEnabled: true,
  };
}

/** A check answer the panel can use: a non-empty version text, or null for no update. Anything else fails. */
export function readCheckAnswer(answer: unknown): string | null | undefined {
  if (answer === null) return null;
  return typeof answer === 'string' && answer !== '' ? answer : undefined;
}
