// The demo tables for the detected-tables tests and figures: the built demo scenario with its hands held
// still, so that a line keeps its hand while a test clicks it.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';

import { defaultBinary } from './app.mjs';

export const SERVICE = 'http://127.0.0.1:8100';

export function stillDemoScenario(binary = defaultBinary) {
  const scenario = JSON.parse(
    readFileSync(join(dirname(binary), 'desktop-service', 'demo-scenario.json'), 'utf8'),
  );
  scenario.simulation = { ...scenario.simulation, hand_interval_ms: 0 };
  return scenario;
}

// The last hand of each scenario table, as the service lists it.
export const lastHands = (scenario) =>
  scenario.tables.map((table) => ({ table, hand: table.hands?.at(-1) ?? null }));

export async function control(method, path, body) {
  const answer = await fetch(`${SERVICE}${path}`, {
    method,
    headers: { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!answer.ok) throw new Error(`${method} ${path} -> ${answer.status}: ${await answer.text()}`);
  return answer.json();
}

// In the page: the favourite button of the line whose strong text names this table.
export const starOf = `(identifier) => [...document.querySelectorAll('.live-table')]
  .find((line) => line.querySelector('strong').textContent.endsWith(' · ' + identifier))
  ?.querySelector('.hand-favorite')`;
