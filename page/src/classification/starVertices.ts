const CENTRE = 16;
const TIP_RADIUS = 12.5;
const INNER_RADIUS: Record<5 | 6, number> = { 5: 5.7, 6: 7 };

/** Vertices of a star in the 32 × 32 symbol box: first tip straight up, then clockwise (y grows downwards). */
export function starVertices(branches: 5 | 6): [number, number][] {
  return Array.from({ length: 2 * branches }, (_, n) => {
    const angle = -Math.PI / 2 + (n * Math.PI) / branches;
    const radius = n % 2 === 0 ? TIP_RADIUS : INNER_RADIUS[branches];
    return [CENTRE + radius * Math.cos(angle), CENTRE + radius * Math.sin(angle)];
  });
}

export function starPoints(branches: 5 | 6): string {
  return starVertices(branches)
    .map(([x, y]) => `${round3(x)},${round3(y)}`)
    .join(' ');
}

function round3(value: number): number {
  return Math.round(value * 1000) / 1000;
}
