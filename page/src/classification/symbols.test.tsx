import { render } from '@testing-library/preact';
import { describe, expect, it } from 'vitest';
import { classifyPlayer } from './classifyPlayer';
import { MarkerBadge } from './MarkerBadge';
import { PostflopSymbol } from './PostflopSymbol';
import { PreflopSymbol } from './PreflopSymbol';
import { sampleProfile, type ProfileParts } from './sampleProfile';
import { starVertices } from './starVertices';

function polygonPoints(svg: Element): number[][] {
  const points = svg.querySelector('polygon')!.getAttribute('points')!;
  return points.split(' ').map((pair) => pair.split(',').map(Number));
}

describe('star vertices', () => {
  it.each([
    [5, [16, 3.5], [19.35, 11.389], 5.7],
    [6, [16, 3.5], [19.5, 9.938], 7],
  ] as const)(
    'a %i-branch star starts at the top tip, then its first inner vertex',
    (k, tip, inner, innerRadius) => {
      const vertices = starVertices(k);
      expect(vertices).toHaveLength(2 * k);
      expect(vertices[0][0]).toBeCloseTo(tip[0], 3);
      expect(vertices[0][1]).toBeCloseTo(tip[1], 3);
      expect(vertices[1][0]).toBeCloseTo(inner[0], 3);
      expect(vertices[1][1]).toBeCloseTo(inner[1], 3);
      vertices.forEach(([x, y], n) => {
        expect(Math.hypot(x - 16, y - 16)).toBeCloseTo(n % 2 === 0 ? 12.5 : innerRadius, 9);
      });
    },
  );

  it.each([5, 6] as const)('a %i-branch star runs clockwise on screen from its top tip', (k) => {
    const vertices = starVertices(k);
    // y grows downwards: the first half lies right of the centre, the second half left of it
    vertices.forEach(([x], n) => {
      if (n > 0 && n < k) expect(x).toBeGreaterThan(16);
      if (n > k) expect(x).toBeLessThan(16);
    });
    expect(vertices[k][0]).toBeCloseTo(16, 9);
    expect(vertices[k][1]).toBeGreaterThan(16);
  });
});

describe('PreflopSymbol', () => {
  const draw = (parts: ProfileParts | null) => {
    const visual = classifyPlayer(parts && sampleProfile(parts), 'cash_game');
    return render(<PreflopSymbol visual={visual} />).container.querySelector('svg')!;
  };

  it.each([
    ['circle', { preflop: 'recreatif_tight' }, 'circle'],
    ['square', { preflop: 'intermediaire_tight' }, 'rect'],
    ['star5', { preflop: 'reg' }, 'polygon'],
    ['star6', { preflop: 'reg', stats: { bb_100: 25 } }, 'polygon'],
  ])('draws a %s on a 32 × 32 tile hidden from assistive technology', (shape, parts, element) => {
    const svg = draw(parts);
    expect(svg.getAttribute('class')).toBe('preflop-symbol');
    expect(svg.getAttribute('data-shape')).toBe(shape);
    expect(svg.getAttribute('viewBox')).toBe('0 0 32 32');
    expect([svg.getAttribute('width'), svg.getAttribute('height')]).toEqual(['32', '32']);
    expect(svg.getAttribute('aria-hidden')).toBe('true');
    expect(svg.getAttribute('focusable')).toBe('false');
    expect(svg.querySelector('g')!.children).toHaveLength(1);
    expect(svg.querySelector('g')!.firstElementChild!.tagName.toLowerCase()).toBe(element);
  });

  it('draws the star vertices it is given', () => {
    const points = polygonPoints(draw({ preflop: 'reg', stats: { bb_100: 25 } }));
    expect(points).toHaveLength(12);
    starVertices(6).forEach(([x, y], n) => {
      expect(points[n][0]).toBeCloseTo(x, 3);
      expect(points[n][1]).toBeCloseTo(y, 3);
    });
  });

  it('paints the fill and the confidence outline, or no outline', () => {
    const outlined = draw({ preflop: 'reg_agro', confidence: 0.9 }).querySelector('g')!;
    expect([outlined.getAttribute('fill'), outlined.getAttribute('stroke')]).toEqual(['#b51d39', '#4b5563']);
    expect(outlined.getAttribute('stroke-width')).toBe('2.2');
    const plain = draw({ preflop: 'reg_agro' }).querySelector('g')!;
    expect(plain.getAttribute('stroke')).toBe('none');
  });

  it('marks the undetermined grey circle so that it stands without its tile', () => {
    const svg = draw(null);
    expect(svg.getAttribute('class')).toBe('preflop-symbol is-undetermined');
    expect(svg.querySelector('circle')).not.toBeNull();
    expect(svg.querySelector('g')!.getAttribute('fill')).toBe('#a6adb8');
  });
});

describe('PostflopSymbol', () => {
  it.each([
    ['trappeur', false, 'none', 24, 0, 0],
    ['passif', false, 'none', 24, 0, 0],
    ['passif', false, 'drops', 30, 3, 0],
    ['passif', false, 'many', 36, 7, 0],
    ['equilibre', false, 'many', 24, 0, 0],
    ['value_forte_evidente', false, 'drops', 24, 0, 0],
    ['bluffeur', false, 'none', 24, 0, 0],
    ['bluffeur', true, 'many', 24, 0, 2],
    ['trappeur', true, 'none', 24, 0, 0],
  ] as const)(
    '%s with bolts %s and rain %s is %i high',
    (category, extraBolts, rain, height, drops, bolts) => {
      const { container } = render(
        <PostflopSymbol category={category} extraBolts={extraBolts} passiveRain={rain} />,
      );
      const svg = container.querySelector('svg')!;
      expect(svg.getAttribute('data-postflop')).toBe(category);
      expect(svg.getAttribute('width')).toBe('28');
      expect(svg.getAttribute('height')).toBe(String(height));
      expect(svg.getAttribute('viewBox')).toBe(`0 0 28 ${height}`);
      expect(svg.getAttribute('aria-hidden')).toBe('true');
      expect(svg.querySelectorAll('[data-water-drop="true"]')).toHaveLength(drops);
      expect(svg.querySelectorAll('[data-extra-bolt="true"]')).toHaveLength(bolts);
      expect(svg.querySelectorAll('path').length).toBeGreaterThan(0);
    },
  );

  it.each([
    ['drops', ['translate(7 22)', 'translate(14 22)', 'translate(21 22)']],
    [
      'many',
      [
        'translate(5 21)',
        'translate(11 21)',
        'translate(17 21)',
        'translate(23 21)',
        'translate(8 28)',
        'translate(14 28)',
        'translate(20 28)',
      ],
    ],
  ] as const)('places the %s rain under the cloud', (rain, transforms) => {
    const { container } = render(<PostflopSymbol category="passif" passiveRain={rain} />);
    const drops = [...container.querySelectorAll('[data-water-drop="true"]')];
    expect(drops.map((drop) => drop.getAttribute('transform'))).toEqual(transforms);
  });
});

describe('MarkerBadge', () => {
  const badge = (hands: number, parts: ProfileParts | null, formatScope = 'cash_game') =>
    render(
      <MarkerBadge
        player={{ name: 'Bob', hands, profile: parts && { source: sampleProfile(parts) } }}
        formatScope={formatScope}
      />,
    ).container.querySelector('.hud-profile')!;

  it.each([
    ['an undetermined profile', 0, null, 'Bob · Préflop indéterminé · Postflop indéterminé · 0 mains'],
    ['a single hand', 1, { preflop: 'reg', postflop: 'equilibre' }, 'Bob · Régulier · Équilibré · 1 main'],
    ['two hands', 2, { preflop: 'reg_agro' }, 'Bob · Régulier agressif · Postflop indéterminé · 2 mains'],
    [
      'a bluffer with a high af',
      140,
      { preflop: 'recreatif_agro_loose', postflop: 'bluffeur', stats: { af: 6 } },
      'Bob · Récréatif agro · Bluffeur · AF élevé · 140 mains',
    ],
    [
      'a calling station',
      33,
      { postflop: 'passif', subtags: ['calling_station'] },
      'Bob · Préflop indéterminé · Passif · calling station · 33 mains',
    ],
    [
      'a passive player reaching showdown',
      58,
      { preflop: 'recreatif_tight', postflop: 'passif', stats: { wtsd: 0.6 } },
      'Bob · Récréatif tight · Passif · WTSD supérieur à 50 % · 58 mains',
    ],
  ])('labels %s', (_, hands, parts, label) => {
    const element = badge(hands, parts);
    expect(element.getAttribute('role')).toBe('img');
    expect(element.getAttribute('aria-label')).toBe(label);
  });

  it('shows only the grey circle and the count for an undetermined profile', () => {
    const element = badge(0, null);
    expect(element.querySelectorAll('svg')).toHaveLength(1);
    expect(element.querySelector('.preflop-symbol.is-undetermined')).not.toBeNull();
    const count = element.querySelector('.hud-count')!;
    expect(count.textContent).toBe('0 mains');
    expect(count.getAttribute('aria-hidden')).toBe('true');
  });

  it('stacks the symbol, the pictogram with its extras, then the count', () => {
    const element = badge(1, { preflop: 'reg', postflop: 'passif', stats: { wtsd: 0.7 } });
    expect([...element.children].map((child) => child.getAttribute('class'))).toEqual([
      'preflop-symbol',
      'postflop-symbol',
      'hud-count',
    ]);
    expect(element.querySelectorAll('[data-water-drop="true"]')).toHaveLength(3);
    expect(element.querySelector('.hud-count')!.textContent).toBe('1 main');
  });

  it('keeps the pictogram when the preflop axis is unknown', () => {
    const element = badge(9, { postflop: 'trappeur' });
    expect(element.querySelector('[data-postflop="trappeur"]')).not.toBeNull();
  });
});
