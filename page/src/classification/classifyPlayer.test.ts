import { describe, expect, it } from 'vitest';
import { classifyPlayer, type PlayerVisual } from './classifyPlayer';
import { confidenceOutline } from './confidenceOutline';
import { readDefinedStat } from './profileStats';
import { sampleProfile } from './sampleProfile';

const UNDETERMINED: PlayerVisual = {
  label: 'Préflop indéterminé',
  family: 'grey',
  level: 'undetermined',
  shape: 'circle',
  intensity: 'normal',
  fill: '#a6adb8',
  outline: null,
  postflop: null,
  postflopLabel: 'Postflop indéterminé',
  extraBolts: false,
  passiveRain: 'none',
};

describe('classifyPlayer', () => {
  it.each([
    ['no profile', null],
    ['absent profile', undefined],
    ['profile that is not an object', 'reg'],
    ['profile without categories', {}],
    [
      'inherited property name as category',
      { preflop_category: 'constructor', postflop_category: 'toString' },
    ],
    ['category key in another case', { preflop_category: 'REG', postflop_category: 'Passif' }],
  ])('reads %s as undetermined on both axes', (_, profile) => {
    expect(classifyPlayer(profile, 'cash_game')).toEqual(UNDETERMINED);
  });

  it('keeps an undetermined preflop grey and unoutlined whatever the confidence and statistics', () => {
    const profile = sampleProfile({ postflop: 'bluffeur', confidence: 0.99, stats: { af: 6, bb_100: 40 } });
    expect(classifyPlayer(profile, 'expresso')).toEqual({
      ...UNDETERMINED,
      postflop: 'bluffeur',
      postflopLabel: 'Bluffeur',
      extraBolts: true,
    });
  });

  const GREEN = 'recreatif_passif_loose';
  const BLUE = 'recreatif_tight';
  const RED = 'reg_agro';

  it.each([
    // green
    ['green neon at the cash thresholds', GREEN, 'cash_game', { vpip: 0.5, pfr: 0.1 }, [], 'neon', '#80ff16'],
    ['green light when pfr is unavailable', GREEN, 'cash_game', { vpip: 0.5 }, [], 'light', '#a4e9b3'],
    [
      'green light when pfr is too high',
      GREEN,
      'tournament',
      { vpip: 0.6, pfr: 0.11 },
      [],
      'light',
      '#a4e9b3',
    ],
    ['green normal below 45 %', GREEN, 'cash_game', { vpip: 0.449, pfr: 0.05 }, [], 'normal', '#39b975'],
    ['green pink in 3-max', GREEN, 'expresso', { pfr: 0.2 }, ['limptrap'], 'pink', '#f67cd2'],
    ['no pink outside 3-max', GREEN, 'cash_game', { pfr: 0.2 }, ['limptrap'], 'normal', '#39b975'],
    ['no pink at pfr 15 %', GREEN, 'expresso', { pfr: 0.15 }, ['limptrap'], 'normal', '#39b975'],
    ['no pink without limptrap', GREEN, 'expresso', { pfr: 0.2 }, ['calling_station'], 'normal', '#39b975'],
    ['neon wins over pink', GREEN, 'expresso', { vpip: 0.7, pfr: 0.15 }, ['limptrap'], 'neon', '#80ff16'],
    ['pink wins over light', GREEN, 'expresso', { vpip: 0.9, pfr: 0.3 }, ['limptrap'], 'pink', '#f67cd2'],
    ['green light in 3-max', GREEN, 'expresso', { vpip: 0.65, pfr: 0.3 }, [], 'light', '#a4e9b3'],
    ['cash neon is only light in 3-max', GREEN, 'expresso', { vpip: 0.6, pfr: 0.1 }, [], 'normal', '#39b975'],
    // blue
    ['blue dark', BLUE, 'cash_game', { vpip: 0.15, three_bet: 0.07 }, [], 'dark', '#1753a4'],
    [
      'blue light when 3-bet is unavailable',
      BLUE,
      'tournament',
      { vpip: 0.15, pfr: 0.15 },
      [],
      'light',
      '#aed5ff',
    ],
    ['blue normal', BLUE, 'cash_game', { vpip: 0.16, three_bet: 0.05, pfr: 0.14 }, [], 'normal', '#4f96eb'],
    [
      'blue dark in 3-max',
      'intermediaire_tight',
      'expresso',
      { vpip: 0.25, three_bet: 0.12 },
      [],
      'dark',
      '#153c79',
    ],
    ['blue light in 3-max', 'intermediaire_tight', 'expresso', { pfr: 0.25 }, [], 'light', '#75b2f2'],
    [
      'blue 3-max dark needs vpip 25 %',
      'intermediaire_tight',
      'expresso',
      { vpip: 0.26, three_bet: 0.1 },
      [],
      'normal',
      '#2b6bc0',
    ],
    ['green light at 45 %', GREEN, 'cash_game', { vpip: 0.45 }, [], 'light', '#a4e9b3'],
    [
      'cash light is normal in 3-max',
      'intermediaire_tight',
      'expresso',
      { pfr: 0.2 },
      [],
      'normal',
      '#2b6bc0',
    ],
    // red
    ['red dark in cash', RED, 'cash_game', { three_bet: 0.15 }, [], 'dark', '#74122a'],
    ['red dark in cash is normal in 3-max', RED, 'expresso', { three_bet: 0.15 }, [], 'normal', '#b51d39'],
    ['red dark in 3-max', RED, 'expresso', { three_bet: 0.3 }, [], 'dark', '#74122a'],
    ['red light in 3-max', RED, 'expresso', { three_bet: 0.12 }, [], 'light', '#e66379'],
    [
      'red light in tournament',
      'recreatif_agro_loose',
      'tournament',
      { three_bet: 0.07 },
      [],
      'light',
      '#ffb0b8',
    ],
    [
      'red normal in tournament',
      'intermediaire_agro',
      'tournament',
      { three_bet: 0.08 },
      [],
      'normal',
      '#d8394e',
    ],
    ['red normal without 3-bet', RED, 'cash_game', { vpip: 0.3 }, [], 'normal', '#b51d39'],
    // amber and unknown formats
    [
      'amber always normal',
      'reg',
      'expresso',
      { vpip: 0.1, three_bet: 0.4, pfr: 0.5 },
      [],
      'normal',
      '#ffb932',
    ],
    ['empty format', RED, '', { three_bet: 0.4 }, [], 'normal', '#b51d39'],
    ['absent format', GREEN, undefined, { vpip: 0.9, pfr: 0 }, [], 'normal', '#39b975'],
    ['format in another case', BLUE, 'Cash_game', { vpip: 0.1, three_bet: 0 }, [], 'normal', '#4f96eb'],
    ['unknown format', BLUE, 'spin', { vpip: 0.1, three_bet: 0 }, [], 'normal', '#4f96eb'],
  ])('%s', (_, preflop, format, stats, subtags, intensity, fill) => {
    const visual = classifyPlayer(sampleProfile({ preflop, stats, subtags }), format);
    expect({ intensity: visual.intensity, fill: visual.fill }).toEqual({ intensity, fill });
  });

  it.each([
    ['reg at 20 bb/100', 'reg', 20, 'cash_game', 'star6'],
    ['reg just below 20 bb/100', 'reg', 19.99, 'cash_game', 'star5'],
    ['reg without bb/100', 'reg', undefined, 'cash_game', 'star5'],
    ['aggressive reg in an unknown format', 'reg_agro', 35, 'other', 'star6'],
    ['recreational winner', 'recreatif_tight', 50, 'cash_game', 'circle'],
    ['intermediate winner', 'intermediaire_agro', 50, 'expresso', 'square'],
  ])('shape of a %s', (_, preflop, bb100, format, shape) => {
    const stats = bb100 === undefined ? {} : { bb_100: bb100 };
    expect(classifyPlayer(sampleProfile({ preflop, stats }), format).shape).toBe(shape);
  });

  it('describes a known category with its family, level and confidence outline', () => {
    const profile = sampleProfile({ preflop: 'intermediaire_agro', postflop: 'equilibre', confidence: 0.7 });
    expect(classifyPlayer(profile, 'cash_game')).toEqual({
      label: 'Intermédiaire agressif',
      family: 'red',
      level: 'intermediaire',
      shape: 'square',
      intensity: 'normal',
      fill: '#d8394e',
      outline: '#d1d5db',
      postflop: 'equilibre',
      postflopLabel: 'Équilibré',
      extraBolts: false,
      passiveRain: 'none',
    });
  });

  it.each([
    ['bluffer at af 5', 'bluffeur', { af: 5 }, [], true, 'none'],
    ['bluffer below af 5', 'bluffeur', { af: 4.99 }, [], false, 'none'],
    ['bluffer without af', 'bluffeur', {}, [], false, 'none'],
    ['trapper at a high af', 'trappeur', { af: 9 }, [], false, 'none'],
    ['bluffer who calls down', 'bluffeur', { af: 1, wtsd: 0.9 }, ['calling_station'], false, 'none'],
    ['passive at wtsd 50 %', 'passif', { wtsd: 0.5 }, [], false, 'none'],
    ['passive at wtsd 51 %', 'passif', { wtsd: 0.51 }, [], false, 'drops'],
    ['passive calling station', 'passif', { wtsd: 0.2 }, ['calling_station'], false, 'many'],
    ['passive calling station without wtsd', 'passif', {}, ['gambler', 'calling_station'], false, 'many'],
    ['passive without wtsd', 'passif', {}, [], false, 'none'],
  ])('postflop extras of a %s', (_, postflop, stats, subtags, extraBolts, passiveRain) => {
    const visual = classifyPlayer(sampleProfile({ preflop: 'reg', postflop, stats, subtags }), 'cash_game');
    expect({ extraBolts: visual.extraBolts, passiveRain: visual.passiveRain }).toEqual({
      extraBolts,
      passiveRain,
    });
  });

  it('ignores subtags that are not a list', () => {
    const profile = {
      preflop_category: GREEN,
      postflop_category: 'passif',
      key_action_subtags: 'calling_station limptrap',
      stats: { pfr_raw: 0.3, pfr_is_defined: true },
    };
    const visual = classifyPlayer(profile, 'expresso');
    expect({ intensity: visual.intensity, passiveRain: visual.passiveRain }).toEqual({
      intensity: 'normal',
      passiveRain: 'none',
    });
  });
});

describe('confidenceOutline', () => {
  it.each([
    [0.4, null],
    [0.41, '#ffffff'],
    [0.59, '#ffffff'],
    [0.6, '#d1d5db'],
    [0.79, '#d1d5db'],
    [0.8, '#4b5563'],
    [0.94, '#4b5563'],
    [0.95, '#000000'],
    [1, '#000000'],
    [1.01, null],
    [0, null],
    [-0.1, null],
    [Number.NaN, null],
    [Number.POSITIVE_INFINITY, null],
    ['0.9', null],
    [null, null],
    [undefined, null],
  ])('confidence %s gives %s', (confidence, outline) => {
    expect(confidenceOutline(confidence)).toBe(outline);
    const visual = classifyPlayer({ preflop_category: 'reg', profile_confidence: confidence }, 'cash_game');
    expect(visual.outline).toBe(outline);
  });
});

describe('readDefinedStat', () => {
  it.each([
    ['defined', { vpip_raw: 0.6, vpip_is_defined: true }, 0.6],
    ['defined at zero', { vpip_raw: 0, vpip_is_defined: true }, 0],
    ['defined beyond 1, compared as is', { vpip_raw: 1.2, vpip_is_defined: true }, 1.2],
    ['without the defined flag', { vpip_raw: 0.6 }, null],
    ['flagged false', { vpip_raw: 0.6, vpip_is_defined: false }, null],
    ['flagged with the text "true"', { vpip_raw: 0.6, vpip_is_defined: 'true' }, null],
    ['flagged with 1', { vpip_raw: 0.6, vpip_is_defined: 1 }, null],
    ['with a text value', { vpip_raw: '0.6', vpip_is_defined: true }, null],
    ['with a null value', { vpip_raw: null, vpip_is_defined: true }, null],
    ['with an infinite value', { vpip_raw: Number.POSITIVE_INFINITY, vpip_is_defined: true }, null],
    ['with no value', { vpip_is_defined: true }, null],
  ])('reads a statistic %s', (_, stats, expected) => {
    expect(readDefinedStat({ stats }, 'vpip')).toBe(expected);
  });

  it.each([
    ['no profile', null],
    ['a profile without stats', {}],
    ['stats that are not an object', { stats: 'vpip_raw=0.6' }],
    ['null stats', { stats: null }],
  ])('finds nothing in %s', (_, profile) => {
    expect(readDefinedStat(profile, 'vpip')).toBeNull();
  });
});
