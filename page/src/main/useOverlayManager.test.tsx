import { cleanup, render } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi, type Mock } from 'vitest';
import { perRoom, ROOMS, type PerRoom } from './rooms';
import { useOverlayManager } from './useOverlayManager';

function Manager(props: { enabled: PerRoom<boolean>; start: (enabled: PerRoom<boolean>) => () => void }) {
  useOverlayManager(props.enabled, props.start);
  return null;
}

function harness(enabled: PerRoom<boolean>) {
  const stops: Mock<() => void>[] = [];
  const start = vi.fn<(enabled: PerRoom<boolean>) => () => void>(() => {
    const stop = vi.fn();
    stops.push(stop);
    return stop;
  });
  const view = render(<Manager enabled={enabled} start={start} />);
  const show = (next: PerRoom<boolean>) => view.rerender(<Manager enabled={next} start={start} />);
  return { start, stops, show, view };
}

describe('the overlay manager of the main window', () => {
  afterEach(cleanup);

  it.each(ROOMS.map(({ key }) => [key]))(
    'is replaced when the HUD of %s is switched on, then off',
    (room) => {
      const off = perRoom(() => false);
      const { start, stops, show } = harness(off);
      show({ ...off, [room]: true });
      expect(start).toHaveBeenCalledTimes(2);
      expect(start).toHaveBeenLastCalledWith({ ...off, [room]: true });
      expect(stops[0]).toHaveBeenCalledOnce();

      show(off);
      expect(start).toHaveBeenCalledTimes(3);
      expect(start).toHaveBeenLastCalledWith(off);
      expect(stops[1]).toHaveBeenCalledOnce();
    },
  );

  it('keeps running for equal flags in a new record, and stops with the window', () => {
    const { start, stops, show, view } = harness(perRoom(() => true));
    show(perRoom(() => true));
    expect(start).toHaveBeenCalledOnce();
    expect(stops[0]).not.toHaveBeenCalled();
    view.unmount();
    expect(stops[0]).toHaveBeenCalledOnce();
  });
});
