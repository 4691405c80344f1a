// Keys built from records are the compact JSON text of an array, so equal keys mean equal parts.

export function windowIdentity(room: string | null, tableIdentifier: string, executable: string): string {
  return JSON.stringify([room, tableIdentifier, executable]);
}

export function markerKey(room: string | null, tableIdentifier: string, playerName: string): string {
  return JSON.stringify([room, tableIdentifier, playerName]);
}

export function consultationContext(marker: string, formatScope: unknown, playerId: string | number): string {
  return JSON.stringify([marker, formatScope, playerId]);
}

export function observationKey(
  room: string | null,
  tableIdentifier: string,
  counterRevision: unknown,
  bundleRevision: unknown,
): string {
  return JSON.stringify([room, tableIdentifier, counterRevision, bundleRevision]);
}
