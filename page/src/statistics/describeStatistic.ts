import { isCount } from '../records/json';
import type { StatisticMetric } from '../records/windowMatches';
import { findStatistic } from './catalogue';
import { formatProofNumber, formatValue } from './frenchNumbers';

export interface StatisticDisplay {
  value: string;
  proof: string;
  /** Why no value is shown, or null when it is. */
  reason: string | null;
}

export const UNAVAILABLE_STATISTIC: StatisticDisplay = {
  value: '—',
  proof: 'Preuve indisponible',
  reason: 'Donnée indisponible',
};

/** Turns one metric into display texts; a metric whose parts disagree is shown as unavailable. */
export function describeStatistic(id: string, metric: StatisticMetric | null | undefined): StatisticDisplay {
  const definition = findStatistic(id);
  if (!definition || !metric) return UNAVAILABLE_STATISTIC;
  const { unit } = definition;
  const { numerator, denominator, raw } = metric;
  if (typeof numerator !== 'number' || !isCount(denominator)) return UNAVAILABLE_STATISTIC;
  // bb/100 counts a net result in big blinds, any finite number; the other units count occurrences
  if (unit === 'bb_per_100' ? !Number.isFinite(numerator) : !isCount(numerator)) return UNAVAILABLE_STATISTIC;
  if (unit === 'percent' && numerator > denominator) return UNAVAILABLE_STATISTIC;

  const proof =
    unit === 'bb_per_100'
      ? `${formatProofNumber(numerator)} bb / ${formatProofNumber(denominator)} mains × 100`
      : `${formatProofNumber(numerator)}/${formatProofNumber(denominator)}`;

  if (denominator === 0) {
    if (unit === 'percent' && numerator !== 0) return UNAVAILABLE_STATISTIC;
    return { value: '—', proof, reason: unit === 'ratio' ? 'Aucun call' : 'Aucune occasion' };
  }

  const expected = unit === 'bb_per_100' ? (numerator / denominator) * 100 : numerator / denominator;
  const consistent =
    metric.isDefined === true &&
    typeof raw === 'number' &&
    Number.isFinite(raw) &&
    Math.abs(raw - expected) <= 1e-9 * Math.max(1, Math.abs(expected)) &&
    (unit !== 'percent' || (raw >= 0 && raw <= 1));
  if (!consistent) return UNAVAILABLE_STATISTIC;

  const value =
    unit === 'percent'
      ? `${formatValue(raw * 100)} %`
      : unit === 'bb_per_100'
        ? `${formatValue(raw)} bb/100`
        : formatValue(raw);
  return { value, proof, reason: null };
}
