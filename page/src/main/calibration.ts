import { perRoom, type PerRoom, type Room } from './rooms';

const calibrationKey = (room: Room) => `overlay-calibrated-${room}`;

/** A room counts as confirmed only when its stored value is exactly "yes". */
export function readCalibration(storage: Pick<Storage, 'getItem'> | undefined): PerRoom<boolean> {
  return perRoom((room) => {
    try {
      return storage?.getItem(calibrationKey(room)) === 'yes';
    } catch {
      return false;
    }
  });
}

export function writeCalibration(
  storage: Pick<Storage, 'setItem'> | undefined,
  room: Room,
  confirmed: boolean,
): void {
  try {
    storage?.setItem(calibrationKey(room), confirmed ? 'yes' : 'no');
  } catch {
    // the flag still applies for this session
  }
}
