const valueFormat = new Intl.NumberFormat('fr-FR', { maximumFractionDigits: 1 });

/**
 * A value as the HUD shows it: French grouping and decimal comma, one fraction digit at most,
 * and the typographic minus sign. A negative value that rounds to zero keeps its sign.
 */
export function formatValue(value: number): string {
  return valueFormat.format(value).replace('-', '\u2212');
}

/** A proof number: the shortest round-trip text with a decimal comma; a negative keeps the hyphen-minus. */
export function formatProofNumber(value: number): string {
  return String(value).replace('.', ',');
}
