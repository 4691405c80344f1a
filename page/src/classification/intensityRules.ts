import type { Family } from './categories';

export type Intensity = 'normal' | 'dark' | 'light' | 'neon' | 'pink';

/** The readings the rules compare; null is an unavailable statistic. */
export interface IntensityInputs {
  vpip: number | null;
  pfr: number | null;
  threeBet: number | null;
  limptrap: boolean;
}

interface IntensityRule {
  intensity: Intensity;
  holds: (inputs: IntensityInputs) => boolean;
}

// An unavailable statistic fails every comparison it takes part in.
const atLeast = (value: number | null, threshold: number) => value !== null && value >= threshold;
const atMost = (value: number | null, threshold: number) => value !== null && value <= threshold;
const above = (value: number | null, threshold: number) => value !== null && value > threshold;

type RuleSet = Record<Family, readonly IntensityRule[]>;

const FULL_RING_RULES: RuleSet = {
  green: [
    { intensity: 'neon', holds: (s) => atLeast(s.vpip, 0.5) && atMost(s.pfr, 0.1) },
    { intensity: 'light', holds: (s) => atLeast(s.vpip, 0.45) },
  ],
  blue: [
    { intensity: 'dark', holds: (s) => atMost(s.vpip, 0.15) && atMost(s.threeBet, 0.07) },
    { intensity: 'light', holds: (s) => atLeast(s.pfr, 0.15) },
  ],
  red: [
    { intensity: 'dark', holds: (s) => atLeast(s.threeBet, 0.15) },
    { intensity: 'light', holds: (s) => atMost(s.threeBet, 0.07) },
  ],
  amber: [],
};

const THREE_MAX_RULES: RuleSet = {
  green: [
    { intensity: 'neon', holds: (s) => atLeast(s.vpip, 0.7) && atMost(s.pfr, 0.15) },
    { intensity: 'pink', holds: (s) => s.limptrap && above(s.pfr, 0.15) },
    { intensity: 'light', holds: (s) => atLeast(s.vpip, 0.65) },
  ],
  blue: [
    { intensity: 'dark', holds: (s) => atMost(s.vpip, 0.25) && atMost(s.threeBet, 0.12) },
    { intensity: 'light', holds: (s) => atLeast(s.pfr, 0.25) },
  ],
  red: [
    { intensity: 'dark', holds: (s) => atLeast(s.threeBet, 0.3) },
    { intensity: 'light', holds: (s) => atMost(s.threeBet, 0.12) },
  ],
  amber: [],
};

const RULES_BY_FORMAT: ReadonlyMap<unknown, RuleSet> = new Map([
  ['cash_game', FULL_RING_RULES],
  ['tournament', FULL_RING_RULES],
  ['expresso', THREE_MAX_RULES],
]);

/** First rule of the family that holds in this format; any other format keeps every family normal. */
export function intensityFor(family: Family, format: unknown, inputs: IntensityInputs): Intensity {
  const rules = RULES_BY_FORMAT.get(format)?.[family] ?? [];
  return rules.find((rule) => rule.holds(inputs))?.intensity ?? 'normal';
}
