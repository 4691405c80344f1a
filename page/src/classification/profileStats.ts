function asObject(value: unknown): Record<string, unknown> | null {
  return typeof value === 'object' && value !== null ? (value as Record<string, unknown>) : null;
}

/** A statistic of the profile's flat `stats` map, or null unless the service marks it defined. */
export function readDefinedStat(profile: unknown, id: string): number | null {
  const stats = asObject(asObject(profile)?.stats);
  if (!stats || stats[`${id}_is_defined`] !== true) return null;
  const raw = stats[`${id}_raw`];
  return typeof raw === 'number' && Number.isFinite(raw) ? raw : null;
}

export function hasSubtag(profile: unknown, subtag: string): boolean {
  const subtags = asObject(profile)?.key_action_subtags;
  return Array.isArray(subtags) && subtags.includes(subtag);
}

export function profileField(profile: unknown, field: string): unknown {
  return asObject(profile)?.[field];
}
