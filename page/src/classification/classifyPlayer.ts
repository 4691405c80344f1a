import {
  findPostflopCategory,
  findPreflopCategory,
  type Family,
  type Level,
  type PostflopKey,
} from './categories';
import { confidenceOutline } from './confidenceOutline';
import { intensityFor, type Intensity } from './intensityRules';
import { hasSubtag, profileField, readDefinedStat } from './profileStats';

export type Shape = 'circle' | 'square' | 'star5' | 'star6';
export type PassiveRain = 'none' | 'drops' | 'many';

export interface PlayerVisual {
  label: string;
  family: Family | 'grey';
  level: Level | 'undetermined';
  shape: Shape;
  intensity: Intensity;
  fill: string;
  outline: string | null;
  postflop: PostflopKey | null;
  postflopLabel: string;
  extraBolts: boolean;
  passiveRain: PassiveRain;
}

const UNDETERMINED_FILL = '#a6adb8';
const NEON_FILL = '#80ff16';
const PINK_FILL = '#f67cd2';
const STAR6_MIN_BB_100 = 20;
const EXTRA_BOLTS_MIN_AF = 5;
const RAIN_MIN_WTSD = 0.5;

/** Reads a profile (any JSON value, null when absent) for the table's format into what a marker draws. */
export function classifyPlayer(profile: unknown, format: unknown): PlayerVisual {
  const postflopCategory = findPostflopCategory(profileField(profile, 'postflop_category'));
  const postflop = postflopCategory?.key ?? null;
  const af = readDefinedStat(profile, 'af');
  const wtsd = readDefinedStat(profile, 'wtsd');

  const postflopReading = {
    postflop,
    postflopLabel: postflopCategory?.label ?? 'Postflop indéterminé',
    extraBolts: postflop === 'bluffeur' && af !== null && af >= EXTRA_BOLTS_MIN_AF,
    passiveRain: passiveRainOf(postflop, profile, wtsd),
  };

  const category = findPreflopCategory(profileField(profile, 'preflop_category'));
  if (!category) {
    return {
      label: 'Préflop indéterminé',
      family: 'grey',
      level: 'undetermined',
      shape: 'circle',
      intensity: 'normal',
      fill: UNDETERMINED_FILL,
      outline: null,
      ...postflopReading,
    };
  }

  const intensity = intensityFor(category.family, format, {
    vpip: readDefinedStat(profile, 'vpip'),
    pfr: readDefinedStat(profile, 'pfr'),
    threeBet: readDefinedStat(profile, 'three_bet'),
    limptrap: hasSubtag(profile, 'limptrap'),
  });
  const bb100 = readDefinedStat(profile, 'bb_100');
  const fills: Record<Intensity, string> = {
    neon: NEON_FILL,
    pink: PINK_FILL,
    dark: category.dark,
    normal: category.normal,
    light: category.light,
  };

  return {
    label: category.label,
    family: category.family,
    level: category.level,
    shape:
      category.level === 'regulier' && bb100 !== null && bb100 >= STAR6_MIN_BB_100 ? 'star6' : category.shape,
    intensity,
    fill: fills[intensity],
    outline: confidenceOutline(profileField(profile, 'profile_confidence')),
    ...postflopReading,
  };
}

function passiveRainOf(postflop: PostflopKey | null, profile: unknown, wtsd: number | null): PassiveRain {
  if (postflop !== 'passif') return 'none';
  if (hasSubtag(profile, 'calling_station')) return 'many';
  return wtsd !== null && wtsd > RAIN_MIN_WTSD ? 'drops' : 'none';
}
