import { ROOMS, type PerRoom, type Room } from './rooms';

const calibrationKey = (room: Room) => `overlay-calibrated-${room}`;

/** A room counts as confirmed only when its stored value is exactly "yes". */
export function readCalibration(storage: Pick<Storage, 'getItem'> | undefined): PerRoom<boolean> {
  const flags = { winamax: false, pokerstars: false };
  for (const { key } of ROOMS) {
    try {
      flags[key] = storage?.getItem(calibrationKey(key)) === 'yes';
    } catch {
      flags[key] = false;
    }
  }
  return flags;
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
