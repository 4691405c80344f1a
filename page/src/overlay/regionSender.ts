import type { HitRect } from './hitRectangles';

/**
 * Sends an overlay's rectangle list only when it differs from the last one sent; a refused list is
 * forgotten, and the owner told, so that the next computation sends it again.
 */
export class RegionSender {
  private lastText = '';

  constructor(
    private readonly send: (rects: HitRect[]) => Promise<unknown>,
    private readonly refused: () => void,
  ) {}

  update(rects: HitRect[]): void {
    const text = JSON.stringify(rects);
    if (text === this.lastText) return;
    this.lastText = text;
    this.send(rects).catch(() => {
      this.lastText = '';
      this.refused();
    });
  }

  /** The view stops: nothing of the overlay stays interactive. */
  clear(): void {
    this.lastText = '';
    this.send([]).catch(() => undefined);
  }
}
