import { describe, expect, it } from 'vitest';
import type { StatisticMetric } from '../records/windowMatches';
import { describeStatistic, UNAVAILABLE_STATISTIC } from './describeStatistic';

const metric = (
  numerator: unknown,
  denominator: unknown,
  raw: unknown,
  isDefined: unknown = true,
): StatisticMetric => ({
  numerator,
  denominator,
  raw,
  isDefined,
});

const shown = (value: string, proof: string) => ({ value, proof, reason: null });

describe('describeStatistic', () => {
  it.each([
    ['percent with a consistent raw', 'vpip', metric(37, 120, 0.308333333333), shown('30,8 %', '37/120')],
    [
      'percent whose raw is off by more than the tolerance',
      'vpip',
      metric(37, 120, 0.31),
      UNAVAILABLE_STATISTIC,
    ],
    ['percent of 100', 'pfr', metric(120, 120, 1), shown('100 %', '120/120')],
    ['percent whose numerator exceeds the denominator', 'pfr', metric(121, 120, 1), UNAVAILABLE_STATISTIC],
    ['percent raw above 1 even when consistent', 'wtsd', metric(5, 4, 1.25), UNAVAILABLE_STATISTIC],
    ['ratio rounding its half away from zero', 'af', metric(45, 20, 2.25), shown('2,3', '45/20')],
    [
      'bb/100 with a negative result',
      'bb_100',
      metric(-152.5, 1200, -12.708333333333),
      shown('\u221212,7 bb/100', '-152,5 bb / 1200 mains × 100'),
    ],
    [
      'bb/100 that rounds to a negative zero',
      'bb_100',
      metric(-0.4, 1000, -0.04),
      shown('\u22120 bb/100', '-0,4 bb / 1000 mains × 100'),
    ],
    [
      'bb/100 grouped with a narrow no-break space',
      'bb_100',
      metric(1234567, 100, 1234567),
      shown('1\u202f234\u202f567 bb/100', '1234567 bb / 100 mains × 100'),
    ],
    [
      'ratio without a call',
      'af',
      metric(7, 0, null, false),
      { value: '—', proof: '7/0', reason: 'Aucun call' },
    ],
    [
      'percent without an occasion',
      'vpip',
      metric(0, 0, 'x'),
      { value: '—', proof: '0/0', reason: 'Aucune occasion' },
    ],
    [
      'bb/100 without a hand',
      'bb_100',
      metric(-3.5, 0, null),
      { value: '—', proof: '-3,5 bb / 0 mains × 100', reason: 'Aucune occasion' },
    ],
    ['percent with hands but no occasion', 'vpip', metric(3, 0, 0), UNAVAILABLE_STATISTIC],
    ['a denominator that is not a whole count', 'vpip', metric(1, 12.5, 0.08), UNAVAILABLE_STATISTIC],
    ['a negative denominator', 'af', metric(1, -1, -1), UNAVAILABLE_STATISTIC],
    ['a denominator beyond the safe integers', 'af', metric(1, 2 ** 53, 2 ** -53), UNAVAILABLE_STATISTIC],
    ['a percent numerator that is not a count', 'vpip', metric(1.5, 3, 0.5), UNAVAILABLE_STATISTIC],
    ['a bb/100 numerator that is not finite', 'bb_100', metric(Infinity, 3, Infinity), UNAVAILABLE_STATISTIC],
    ['a numerator sent as text', 'vpip', metric('1', 2, 0.5), UNAVAILABLE_STATISTIC],
    ['is_defined false with a perfect fraction', 'vpip', metric(1, 2, 0.5, false), UNAVAILABLE_STATISTIC],
    ['is_defined given as the text "true"', 'vpip', metric(1, 2, 0.5, 'true'), UNAVAILABLE_STATISTIC],
    ['raw missing', 'vpip', metric(1, 2, undefined), UNAVAILABLE_STATISTIC],
    ['an id outside the catalogue', 'vpip_total', metric(1, 2, 0.5), UNAVAILABLE_STATISTIC],
    ['no metric at all', 'vpip', undefined, UNAVAILABLE_STATISTIC],
  ])('%s', (_case, id, given, expected) => {
    expect(describeStatistic(id, given)).toEqual(expected);
  });

  it('shows raw rather than the value computed from the fraction', () => {
    expect(describeStatistic('vpip', metric(1, 3, 1 / 3 + 1e-10)).value).toBe('33,3 %');
    expect(describeStatistic('af', metric(1, 1, 1 + 5e-10)).value).toBe('1');
  });
});
