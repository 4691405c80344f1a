export type JsonObject = Record<string, unknown>;

export function isJsonObject(value: unknown): value is JsonObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function isText(value: unknown): value is string {
  return typeof value === 'string';
}

export function isSafeInteger(value: unknown): value is number {
  return typeof value === 'number' && Number.isSafeInteger(value);
}

export function safeIntegerOrZero(value: unknown): number {
  return isSafeInteger(value) ? value : 0;
}

/** A count: a safe integer that is not negative. */
export function isCount(value: unknown): value is number {
  return isSafeInteger(value) && value >= 0;
}
