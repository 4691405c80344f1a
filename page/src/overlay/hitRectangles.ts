// The page's half of the hit-region contract: element boxes in CSS pixels become whole physical-pixel
// rectangles that cover the elements and stay inside the window, each with the corner radius the shell cuts
// from what it shows of the window (without a compositor, what is drawn outside the rounded outline shows).

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
  /** The element's corner radius in CSS pixels; none is square. */
  radius?: number;
}

export interface HitRect {
  x: number;
  y: number;
  width: number;
  height: number;
  /** Physical pixels, 1 to MAX_RADIUS; absent for square corners. */
  radius?: number;
}

/** The largest radius the shell accepts. */
export const MAX_RADIUS = 64;

/** A computed border radius in CSS pixels: 0 unless it is a length in pixels. */
export function cornerRadius(computed: string): number {
  if (!computed.endsWith('px')) return 0;
  const radius = Number.parseFloat(computed);
  return Number.isFinite(radius) && radius > 0 ? radius : 0;
}

// Cut a little more rather than less: a pixel outside the outline would show whatever lies under the page.
const physicalRadius = (radius: number | undefined, scale: number) =>
  radius !== undefined && Number.isFinite(radius) && radius > 0
    ? Math.min(MAX_RADIUS, Math.ceil(radius * scale))
    : 0;

/** The device pixel ratio to use: 1 when the web view gives none or 0. */
export function pixelScale(devicePixelRatio: unknown): unknown {
  return devicePixelRatio === undefined || devicePixelRatio === null || devicePixelRatio === 0
    ? 1
    : devicePixelRatio;
}

const isPositive = (value: unknown): value is number =>
  typeof value === 'number' && Number.isFinite(value) && value > 0;

export function hitRectangles(
  boxes: readonly Box[],
  scale: unknown,
  width: unknown,
  height: unknown,
): HitRect[] {
  if (!isPositive(scale) || !isPositive(width) || !isPositive(height)) return [];
  const windowWidth = Math.ceil(width * scale);
  const windowHeight = Math.ceil(height * scale);
  const rects: HitRect[] = [];
  for (const { left, top, right, bottom, radius } of boxes) {
    if (![left, top, right, bottom].every(Number.isFinite) || right <= left || bottom <= top) continue;
    const x0 = Math.max(0, Math.floor(left * scale));
    const y0 = Math.max(0, Math.floor(top * scale));
    const x1 = Math.min(windowWidth, Math.ceil(right * scale));
    const y1 = Math.min(windowHeight, Math.ceil(bottom * scale));
    if (x1 <= x0 || y1 <= y0) continue;
    const rect: HitRect = { x: x0, y: y0, width: x1 - x0, height: y1 - y0 };
    const corner = physicalRadius(radius, scale);
    if (corner > 0) rect.radius = corner;
    rects.push(rect);
  }
  return rects;
}
