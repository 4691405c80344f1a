import type { PlayerVisual } from './classifyPlayer';

export function handsCountText(hands: number): string {
  return `${hands} ${hands === 1 ? 'main' : 'mains'}`;
}

const RAIN_TEXT = { none: '', drops: ' · WTSD supérieur à 50 %', many: ' · calling station' } as const;

export function badgeLabel(name: string, visual: PlayerVisual, hands: number): string {
  const bolts = visual.extraBolts ? ' · AF élevé' : '';
  return `${name} · ${visual.label} · ${visual.postflopLabel}${bolts}${RAIN_TEXT[visual.passiveRain]} · ${handsCountText(hands)}`;
}
