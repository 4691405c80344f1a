import type { PostflopKey } from './categories';
import type { PassiveRain } from './classifyPlayer';
import { dropPositions, postflopHeight } from './postflopGeometry';
import './symbols.css';

const DROP_PATH = 'M0 0C-.7 1.2-2 2.7-2 3.8a2 2 0 0 0 4 0C2 2.7.7 1.2 0 0Z';

function Trap() {
  return (
    <g transform="rotate(-12 14 12)" stroke-width="1.5">
      <path d="M3 9C4 2 23 2 25 9M3 15C5 22 23 22 25 15M2 12h4m16 0h4" />
      <path
        d="m6 6 2 4 2-5Zm6-2 2 4 2-4Zm7 1 2 5 2-4ZM6 18l2-4 2 6Zm6 2 2-4 2 4Zm7 0 2-6 2 4Z"
        fill="currentColor"
        stroke="none"
      />
      <path d="M10.5 12c0-2 7-2 7 0s-7 2-7 0Z" />
    </g>
  );
}

function Cloud({ drops }: { drops: readonly [number, number][] }) {
  return (
    <>
      <path d="M7 18h14a4 4 0 0 0 1-7.9A7 7 0 0 0 8.6 8a5 5 0 1 0-1.6 10Z" />
      {drops.map(([x, y]) => (
        <path
          key={`${x},${y}`}
          d={DROP_PATH}
          fill="currentColor"
          stroke="none"
          data-water-drop="true"
          transform={`translate(${x} ${y})`}
        />
      ))}
    </>
  );
}

function Waves() {
  return <path d="M3 8q3.5-5 7 0t7 0 8 0 M3 16q3.5-5 7 0t7 0 8 0" />;
}

function BoxingGlove() {
  return (
    <>
      <path d="m8 18-3-4C3 12 3 6 6 4c3-3 9-2 12 0 2 1 2 4 2 6 2-2 5-1 5 2 0 3-3 5-5 7" />
      <path d="M20 10l-3 2q-2 2 1 4M7 6q4-3 8 0M8 18h12v4H8Z" />
    </>
  );
}

function Bolts({ extraBolts }: { extraBolts: boolean }) {
  return (
    <>
      <path d="m16 2-9 12h6l-1 8 9-13h-6Z" fill="currentColor" stroke-width="0.7" />
      {extraBolts && (
        <>
          <path d="m5 3-4 7h3l-1 5 5-8H5Z" fill="currentColor" stroke-width="0.4" data-extra-bolt="true" />
          <path d="m25 9-4 7h3l-1 5 5-8h-3Z" fill="currentColor" stroke-width="0.4" data-extra-bolt="true" />
        </>
      )}
    </>
  );
}

interface PostflopSymbolProps {
  category: PostflopKey;
  extraBolts?: boolean;
  passiveRain?: PassiveRain;
}

export function PostflopSymbol({ category, extraBolts = false, passiveRain = 'none' }: PostflopSymbolProps) {
  const height = postflopHeight(category, passiveRain);
  return (
    <svg
      class="postflop-symbol"
      width="28"
      height={height}
      viewBox={`0 0 28 ${height}`}
      aria-hidden="true"
      focusable="false"
      data-postflop={category}
    >
      <g fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round">
        {category === 'trappeur' && <Trap />}
        {category === 'passif' && <Cloud drops={dropPositions(category, passiveRain)} />}
        {category === 'equilibre' && <Waves />}
        {category === 'value_forte_evidente' && <BoxingGlove />}
        {category === 'bluffeur' && <Bolts extraBolts={extraBolts} />}
      </g>
    </svg>
  );
}
