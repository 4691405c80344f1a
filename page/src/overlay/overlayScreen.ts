// The overlay page as drawn: the boxes the hit regions are made of, with their corner radii, the window's size
// and scale, and the placement of the open panel beside its marker.
import type { MarkerConsultation } from './consultation';
import { cornerRadius, pixelScale, type Box } from './hitRectangles';
import type { OverlayScreen, Viewport } from './OverlayController';
import { panelMinimumHeight, placementGeometry, placePanel, previousPlacement } from './panelPlacement';

const INTERACTIVE = '.hud-marker-body, .hud-marker-handle, .hud-hover-panel';

export function documentScreen(
  canvas: () => HTMLElement | null,
  consultation: () => MarkerConsultation,
): OverlayScreen {
  const viewport = (): Viewport => ({
    scale: pixelScale(window.devicePixelRatio),
    width: window.innerWidth,
    height: window.innerHeight,
  });
  return {
    viewport,
    interactiveBoxes: (): Box[] =>
      [...(canvas()?.querySelectorAll(INTERACTIVE) ?? [])].map((element) => {
        const { left, top, right, bottom } = element.getBoundingClientRect();
        return {
          left,
          top,
          right,
          bottom,
          radius: cornerRadius(getComputedStyle(element).borderTopLeftRadius),
        };
      }),
    canvasSize: () => canvas()?.getBoundingClientRect() ?? { width: 0, height: 0 },
    placePanel: () => placeOpenPanel(canvas(), consultation(), viewport()),
  };
}

function placeOpenPanel(canvas: HTMLElement | null, consultation: MarkerConsultation, view: Viewport): void {
  const key = consultation.consulted;
  const marker = canvas?.querySelector<HTMLElement>('.hud-marker.is-consulted');
  const body = marker?.querySelector('.hud-marker-body');
  const container = marker?.querySelector<HTMLElement>('.hud-panel-position');
  const panel = container?.querySelector<HTMLElement>('.hud-hover-panel');
  if (key === null || !marker || !body || !container || !panel) return;
  const markerBox = marker.getBoundingClientRect();
  const bodyBox = body.getBoundingClientRect();
  const previous = previousPlacement(consultation.placement, key);
  const geometry = placementGeometry(
    marker.style.left,
    marker.style.top,
    view.width,
    view.height,
    view.scale,
  );
  const height = panelMinimumHeight(previous, panel.getBoundingClientRect().height, view.height);
  panel.style.minHeight = `${height.applied}px`;
  const containerBox = container.getBoundingClientRect();
  const placement = placePanel({
    key,
    geometry,
    minimumHeight: height.minimumHeight,
    previous,
    body: bodyBox,
    width: containerBox.width,
    height: containerBox.height,
    innerWidth: view.width,
    innerHeight: view.height,
  });
  consultation.placement = placement;
  // the container is positioned inside the marker's border
  container.style.left = `${placement.left - markerBox.left - marker.clientLeft}px`;
  container.style.top = `${placement.top - markerBox.top - marker.clientTop}px`;
}
