// The page's half of the hit-region contract: element boxes in CSS pixels become whole physical-pixel
// rectangles that cover the elements and stay inside the window.

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface HitRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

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
  for (const { left, top, right, bottom } of boxes) {
    if (![left, top, right, bottom].every(Number.isFinite) || right <= left || bottom <= top) continue;
    const x0 = Math.max(0, Math.floor(left * scale));
    const y0 = Math.max(0, Math.floor(top * scale));
    const x1 = Math.min(windowWidth, Math.ceil(right * scale));
    const y1 = Math.min(windowHeight, Math.ceil(bottom * scale));
    if (x1 > x0 && y1 > y0) rects.push({ x: x0, y: y0, width: x1 - x0, height: y1 - y0 });
  }
  return rects;
}
