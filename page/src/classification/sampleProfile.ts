// Made-up profiles in the service's shape, for the legend's drawn examples and for tests.
export type StatValues = Partial<Record<'vpip' | 'pfr' | 'three_bet' | 'af' | 'bb_100' | 'wtsd', number>>;

export interface ProfileParts {
  preflop?: string;
  postflop?: string;
  stats?: StatValues;
  confidence?: number;
  subtags?: string[];
}

export function sampleProfile({ preflop, postflop, stats = {}, confidence, subtags }: ProfileParts) {
  const flatStats: Record<string, number | boolean> = {};
  for (const [id, value] of Object.entries(stats)) {
    flatStats[`${id}_raw`] = value;
    flatStats[`${id}_is_defined`] = true;
  }
  return {
    preflop_category: preflop,
    postflop_category: postflop,
    profile_confidence: confidence,
    stats: flatStats,
    key_action_subtags: subtags,
  };
}
