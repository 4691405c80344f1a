export type Family = 'red' | 'blue' | 'green' | 'amber';
export type Level = 'recreatif' | 'intermediaire' | 'regulier';
export type BaseShape = 'circle' | 'square' | 'star5';

export interface PreflopCategory {
  key: string;
  label: string;
  level: Level;
  family: Family;
  shape: BaseShape;
  dark: string;
  normal: string;
  light: string;
}

// Listed in the order the legend shows them.
export const PREFLOP_CATEGORIES: readonly PreflopCategory[] = [
  {
    key: 'recreatif_agro_loose',
    label: 'Récréatif agro',
    level: 'recreatif',
    family: 'red',
    shape: 'circle',
    dark: '#a51d38',
    normal: '#f05c6b',
    light: '#ffb0b8',
  },
  {
    key: 'intermediaire_agro',
    label: 'Intermédiaire agressif',
    level: 'intermediaire',
    family: 'red',
    shape: 'square',
    dark: '#90162e',
    normal: '#d8394e',
    light: '#f88b98',
  },
  {
    key: 'reg_agro',
    label: 'Régulier agressif',
    level: 'regulier',
    family: 'red',
    shape: 'star5',
    dark: '#74122a',
    normal: '#b51d39',
    light: '#e66379',
  },
  {
    key: 'recreatif_tight',
    label: 'Récréatif tight',
    level: 'recreatif',
    family: 'blue',
    shape: 'circle',
    dark: '#1753a4',
    normal: '#4f96eb',
    light: '#aed5ff',
  },
  {
    key: 'intermediaire_tight',
    label: 'Intermédiaire tight',
    level: 'intermediaire',
    family: 'blue',
    shape: 'square',
    dark: '#153c79',
    normal: '#2b6bc0',
    light: '#75b2f2',
  },
  {
    key: 'recreatif_passif_loose',
    label: 'Récréatif loose',
    level: 'recreatif',
    family: 'green',
    shape: 'circle',
    dark: '#39b975',
    normal: '#39b975',
    light: '#a4e9b3',
  },
  {
    key: 'reg',
    label: 'Régulier',
    level: 'regulier',
    family: 'amber',
    shape: 'star5',
    dark: '#ffb932',
    normal: '#ffb932',
    light: '#ffb932',
  },
];

export type PostflopKey = 'trappeur' | 'passif' | 'equilibre' | 'value_forte_evidente' | 'bluffeur';

export interface PostflopCategory {
  key: PostflopKey;
  label: string;
}

export const POSTFLOP_CATEGORIES: readonly PostflopCategory[] = [
  { key: 'trappeur', label: 'Trappeur' },
  { key: 'passif', label: 'Passif' },
  { key: 'equilibre', label: 'Équilibré' },
  { key: 'value_forte_evidente', label: 'Value forte évidente' },
  { key: 'bluffeur', label: 'Bluffeur' },
];

// Searched as lists, not as object keys, so "constructor" or "__proto__" never pass for a category.
export function findPreflopCategory(value: unknown): PreflopCategory | null {
  return PREFLOP_CATEGORIES.find((category) => category.key === value) ?? null;
}

export function findPostflopCategory(value: unknown): PostflopCategory | null {
  return POSTFLOP_CATEGORIES.find((category) => category.key === value) ?? null;
}
