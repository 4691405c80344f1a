/** Outline colour for a profile confidence in 0..1; null draws no outline. */
export function confidenceOutline(confidence: unknown): string | null {
  if (typeof confidence !== 'number' || !Number.isFinite(confidence)) return null;
  if (confidence <= 0.4 || confidence > 1) return null;
  if (confidence < 0.6) return '#ffffff';
  if (confidence < 0.8) return '#d1d5db';
  if (confidence < 0.95) return '#4b5563';
  return '#000000';
}
