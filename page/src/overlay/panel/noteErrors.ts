// The note messages the panel shows, as the user reads them.
export const NOTE_ERRORS = {
  editingRefused: "Impossible d'activer la saisie. Réessayez.",
  tooLong: 'La note ne peut pas dépasser 2 000 caractères.',
  conflict: 'La note a été modifiée ailleurs. Vérifiez votre brouillon puis enregistrez à nouveau.',
  invalid: 'Note invalide : vérifiez sa longueur.',
  refused: 'Enregistrement impossible. Votre brouillon est conservé.',
} as const;
