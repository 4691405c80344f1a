import { expect, test, type Locator, type Page } from '@playwright/test';
import type { AddressInfo } from 'node:net';
import { fileURLToPath } from 'node:url';
import { createServer, type ViteDevServer } from 'vite';

// The fixture page renders the legend and a grid of badges straight from the sources.
const pageRoot = fileURLToPath(new URL('..', import.meta.url));
let vite: ViteDevServer;
let fixtureUrl: string;

test.beforeAll(async () => {
  vite = await createServer({
    root: pageRoot,
    cacheDir: 'e2e-out/vite-cache',
    logLevel: 'warn',
    server: { host: '127.0.0.1', port: 0, strictPort: true, hmr: false, watch: null },
  });
  await vite.listen();
  const { port } = vite.httpServer!.address() as AddressInfo;
  fixtureUrl = `http://127.0.0.1:${port}/e2e/fixtures/classification.html`;
});

test.afterAll(async () => {
  await vite.close();
});

async function openLegend(page: Page): Promise<Locator> {
  await page.goto(fixtureUrl);
  const legend = page.locator('details.profile-lexicon');
  await legend.locator('summary').click();
  await expect(legend).toHaveAttribute('open', '');
  return legend;
}

const colour = (locator: Locator, property: 'fill' | 'stroke') =>
  locator.evaluate((element, name) => getComputedStyle(element).getPropertyValue(name), property);

test('the legend is closed at first and shows nothing but its summary', async ({ page }) => {
  await page.goto(fixtureUrl);
  const legend = page.locator('details.profile-lexicon');
  await expect(legend.locator('summary')).toHaveText('Lexique des pastilles');
  await expect(legend).not.toHaveAttribute('open');
  await expect(legend.getByRole('heading', { name: 'Formes' })).toBeHidden();
});

test('the opened legend shows its fourteen items in order', async ({ page }) => {
  const legend = await openLegend(page);
  const children = await legend.evaluate((details) =>
    [...details.children].map((child) => {
      const tag = child.tagName.toLowerCase();
      const text = child.textContent ?? '';
      return tag === 'p' ? `p ${text}` : tag === 'h3' ? `h3 ${text}` : `${tag}.${child.className}`;
    }),
  );
  expect(children).toEqual([
    'summary.',
    'p Ces repères décrivent des tendances sur les mains terminées, dans le format de la table. Ils ne donnent aucune indication sur la main courante. Le nombre de mains reste visible sous chaque profil.', // 1
    'h3 Préflop : couleur et niveau', // 2
    'p Rouge : agressif préflop. Bleu : tight (sélectif). Vert : récréatif loose. Jaune orangé : régulier. Les teintes distinguent aussi les niveaux dans une même famille.',
    'div.lexicon-categories', // 3
    'h3 Formes', // 4
    'p Rond : récréatif. Carré : intermédiaire. Étoile à cinq branches : régulier, avec ou sans tendance agressive. L’étoile a six branches si le gain historique du même format atteint 20 bb/100 (grosses blindes gagnées pour 100 mains). Une valeur absente conserve cinq branches.',
    'div.lexicon-inline', // 5
    'h3 Intensités selon le format', // 6
    'p VPIP : part des mains avec investissement volontaire préflop. PFR : part des mains relancées préflop. 3-bet : fréquence de surrelance face à une relance. Les pourcentages historiques disponibles sont comparés sans arrondi, dans l’ordre indiqué.',
    'div.lexicon-table-scroll', // 7
    'p « Limptrap » décrit une tendance historique à piéger après un limp. Le rose est réservé au récréatif loose en 3-max. Une statistique indisponible ne valide aucun seuil ; une règle suivante peut encore s’appliquer avec les autres valeurs disponibles.', // 8
    'div.lexicon-inline', // 9
    'h3 Contour : confiance globale du profil M1', // 10
    'p Le contour représente la confiance globale du profil historique actuellement disponible, entre 0 et 1. Ce n’est pas une probabilité de la main courante. Une confiance absente ou invalide ne dessine aucun contour.',
    'div.lexicon-confidence', // 11
    'h3 Postflop : pictogramme sous la pastille', // 12
    'div.lexicon-postflop',
    'h3 Subtags', // 13
    'div.lexicon-subtags',
    'h3 Profil indéterminé', // 14
    'p Préflop indéterminé : rond gris sans contour de confiance. Postflop indéterminé : aucun pictogramme. Les deux axes sont indépendants ; un axe connu reste visible. Si les deux manquent, seuls le rond gris et le nombre de mains apparaissent.',
  ]);
  await expect(legend.locator('.lexicon-categories .lexicon-example strong')).toHaveText([
    'Récréatif agro',
    'Intermédiaire agressif',
    'Régulier agressif',
    'Récréatif tight',
    'Intermédiaire tight',
    'Récréatif loose',
    'Régulier',
  ]);
  await expect(legend.locator('.lexicon-postflop strong')).toHaveText([
    'Trappeur',
    'Passif',
    'Équilibré',
    'Value forte évidente',
    'Bluffeur',
    'Bluffeur avec AF élevé',
    'Passif avec WTSD élevé',
    'Passif calling station',
  ]);
  await expect(legend.locator('.lexicon-subtags strong')).toHaveText([
    'Calling station',
    'Gambler',
    'Petit bluffeur',
    'Thin value',
  ]);
  const rows = legend.locator('.lexicon-thresholds tbody tr');
  await expect(rows.locator('th')).toHaveText(['Vert', 'Bleu', 'Rouge', 'Jaune orangé']);
  await expect(rows.last().locator('td')).toHaveAttribute('colspan', '2');
});

test('the category examples use the normal tints without outline', async ({ page }) => {
  const legend = await openLegend(page);
  const shapes = legend.locator('.lexicon-categories .preflop-symbol g > *');
  const fills = ['#f05c6b', '#d8394e', '#b51d39', '#4f96eb', '#2b6bc0', '#39b975', '#ffb932'];
  await expect(shapes).toHaveCount(fills.length);
  for (const [index, fill] of fills.entries()) {
    expect(await colour(shapes.nth(index), 'fill')).toBe(rgb(fill));
    expect(await colour(shapes.nth(index), 'stroke')).toBe('none');
  }
});

test('the shape examples switch to six branches at 20 bb/100', async ({ page }) => {
  const legend = await openLegend(page);
  const row = legend.locator('.lexicon-inline').first();
  await expect(row.locator('.lexicon-text')).toHaveText(['< 20 bb/100 ou valeur absente', '≥ 20 bb/100']);
  const shapes = await row
    .locator('.preflop-symbol')
    .evaluateAll((svgs) =>
      svgs.map((svg) => [svg.dataset.shape, svg.querySelector('polygon')!.points.numberOfItems]),
    );
  expect(shapes).toEqual([
    ['star5', 10],
    ['star6', 12],
  ]);
});

test('the intensity examples show dark, normal, light, fluorescent green and pink', async ({ page }) => {
  const legend = await openLegend(page);
  const row = legend.getByRole('group', { name: 'Exemples d’intensité' });
  await expect(row.locator('.lexicon-text')).toHaveText(['Foncé', 'Normal', 'Clair', 'Vert fluo', 'Rose']);
  const shapes = row.locator('.preflop-symbol g > *');
  const fills = ['#74122a', '#b51d39', '#e66379', '#80ff16', '#f67cd2'];
  await expect(shapes).toHaveCount(fills.length);
  for (const [index, fill] of fills.entries()) {
    expect(await colour(shapes.nth(index), 'fill')).toBe(rgb(fill));
  }
});

test('the confidence examples draw no, white, light grey, dark grey and black outlines', async ({ page }) => {
  const legend = await openLegend(page);
  const column = legend.locator('.lexicon-confidence');
  await expect(column.locator('.lexicon-text')).toHaveText([
    '≤ 0,40 : aucun',
    '> 0,40 et < 0,60 : blanc',
    '≥ 0,60 et < 0,80 : gris clair',
    '≥ 0,80 et < 0,95 : gris foncé',
    '≥ 0,95 : noir',
  ]);
  const shapes = column.locator('.preflop-symbol g > *');
  const strokes = ['none', rgb('#ffffff'), rgb('#d1d5db'), rgb('#4b5563'), rgb('#000000')];
  await expect(shapes).toHaveCount(strokes.length);
  for (const [index, stroke] of strokes.entries()) {
    expect(await colour(shapes.nth(index), 'stroke')).toBe(stroke);
  }
});

test('the postflop examples add the bolts and the rains', async ({ page }) => {
  const legend = await openLegend(page);
  const symbols = legend.locator('.lexicon-postflop .postflop-symbol');
  const drawn = await symbols.evaluateAll((svgs) =>
    svgs.map((svg) => [
      svg.dataset.postflop,
      svg.getAttribute('height'),
      svg.querySelectorAll('[data-extra-bolt="true"]').length,
      svg.querySelectorAll('[data-water-drop="true"]').length,
    ]),
  );
  expect(drawn).toEqual([
    ['trappeur', '24', 0, 0],
    ['passif', '24', 0, 0],
    ['equilibre', '24', 0, 0],
    ['value_forte_evidente', '24', 0, 0],
    ['bluffeur', '24', 0, 0],
    ['bluffeur', '24', 2, 0],
    ['passif', '30', 0, 3],
    ['passif', '36', 0, 7],
  ]);
  // the pictograms take the sample's light text colour
  expect(await colour(symbols.first().locator('g').first(), 'stroke')).toBe(rgb('#f4f6f8'));
});

test.describe('screenshots', () => {
  test.use({ deviceScaleFactor: 2 });

  test('screenshots of the opened legend and of the badge grid', async ({ page }) => {
    await page.setViewportSize({ width: 1100, height: 900 });
    const legend = await openLegend(page);
    await legend.screenshot({ path: 'e2e-out/legend-open.png' });
    const grid = page.locator('#badge-grid');
    await expect(grid.getByRole('img')).toHaveCount(37);
    await grid.screenshot({ path: 'e2e-out/badge-grid.png' });
  });
});

function rgb(hex: string): string {
  const [r, g, b] = [1, 3, 5].map((start) => parseInt(hex.slice(start, start + 2), 16));
  return `rgb(${r}, ${g}, ${b})`;
}
