import { useEffect } from 'preact/hooks';
import { ROOMS, type PerRoom } from './rooms';

/**
 * Keeps one manager running for the rooms switched on. Switching any room on or off replaces it, which
 * re-creates the overlays of the rooms still on; an equal set of flags keeps it.
 */
export function useOverlayManager(
  enabled: PerRoom<boolean>,
  start: (enabled: PerRoom<boolean>) => (() => void) | undefined,
): void {
  // the flags of every room in the list, so a room added later restarts the manager too
  useEffect(
    () => start(enabled),
    ROOMS.map(({ key }) => enabled[key]),
  );
}
