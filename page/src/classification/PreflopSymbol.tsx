import type { PlayerVisual } from './classifyPlayer';
import { starPoints } from './starVertices';
import './symbols.css';

function Shape({ shape }: { shape: PlayerVisual['shape'] }) {
  switch (shape) {
    case 'circle':
      return <circle cx="16" cy="16" r="11.5" />;
    case 'square':
      return <rect x="5" y="5" width="22" height="22" rx="1" />;
    case 'star5':
      return <polygon points={starPoints(5)} />;
    case 'star6':
      return <polygon points={starPoints(6)} />;
  }
}

export function PreflopSymbol({ visual }: { visual: PlayerVisual }) {
  const undetermined = visual.level === 'undetermined';
  return (
    <svg
      class={undetermined ? 'preflop-symbol is-undetermined' : 'preflop-symbol'}
      width="32"
      height="32"
      viewBox="0 0 32 32"
      aria-hidden="true"
      focusable="false"
      data-shape={visual.shape}
    >
      <g fill={visual.fill} stroke={visual.outline ?? 'none'} stroke-width="2.2" stroke-linejoin="round">
        <Shape shape={visual.shape} />
      </g>
    </svg>
  );
}
