/** The view of an overlay page. It draws nothing yet, so the overlay window stays empty and click-through. */
export function OverlayView() {
  return null;
}
