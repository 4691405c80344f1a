// Where the open panel goes: beside the marker body, inside the window by 8 px, and never jumping or
// shrinking while the marker, the window size and the scale stay the same.

export interface PanelPlacement {
  key: string;
  geometry: string;
  left: number;
  top: number;
  minimumHeight: number;
}

const EDGE = 8;

/** What the placement depends on besides the panel's own size. */
export function placementGeometry(
  markerLeft: string,
  markerTop: string,
  innerWidth: number,
  innerHeight: number,
  scale: unknown,
): string {
  return JSON.stringify([markerLeft, markerTop, innerWidth, innerHeight, scale]);
}

/** The previous placement counts only for the same consulted marker. */
export function previousPlacement(placement: PanelPlacement | null, key: string): PanelPlacement | null {
  return placement?.key === key ? placement : null;
}

/** The height the panel keeps from now on, and the minimum height to give it (never above the window). */
export function panelMinimumHeight(
  previous: PanelPlacement | null,
  panelHeight: number,
  innerHeight: number,
): { minimumHeight: number; applied: number } {
  const minimumHeight = Math.max(previous?.minimumHeight ?? 0, panelHeight);
  return { minimumHeight, applied: Math.min(minimumHeight, Math.max(0, innerHeight - 2 * EDGE)) };
}

export interface PanelPositionInput {
  key: string;
  geometry: string;
  minimumHeight: number;
  previous: PanelPlacement | null;
  /** The marker body's box, window coordinates in CSS pixels. */
  body: { left: number; top: number; right: number };
  /** The panel container's size. */
  width: number;
  height: number;
  innerWidth: number;
  innerHeight: number;
}

export function placePanel(input: PanelPositionInput): PanelPlacement {
  const { previous, body, width, height, innerWidth, innerHeight } = input;
  const same = previous !== null && previous.geometry === input.geometry;
  const roomRight = innerWidth - body.right;
  const roomLeft = body.left;
  const x = roomRight >= width || roomRight >= roomLeft ? body.right : body.left - width;
  const left = Math.max(EDGE, Math.min(same ? previous.left : x, innerWidth - width - EDGE));
  const top = Math.max(EDGE, Math.min(same ? previous.top : body.top, innerHeight - height - EDGE));
  return { key: input.key, geometry: input.geometry, left, top, minimumHeight: input.minimumHeight };
}
