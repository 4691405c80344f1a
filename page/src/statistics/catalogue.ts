export type StatisticUnit = 'percent' | 'ratio' | 'bb_per_100';

export interface StatisticDefinition {
  id: string;
  label: string;
  unit: StatisticUnit;
  fractionDescription: string;
}

const statistic = (
  id: string,
  label: string,
  unit: StatisticUnit,
  fractionDescription: string,
): StatisticDefinition => ({ id, label, unit, fractionDescription });

/** Every statistic the HUD knows, in display order. */
export const STATISTICS: readonly StatisticDefinition[] = [
  statistic('vpip', 'VPIP', 'percent', 'Mains avec participation volontaire / mains prises en compte'),
  statistic('pfr', 'PFR', 'percent', 'Mains avec relance préflop / mains prises en compte'),
  statistic('three_bet', '3-bet', 'percent', '3-bets / occasions de 3-bet'),
  statistic('cbet_flop', 'CBet flop', 'percent', 'CBet flop / occasions de CBet flop'),
  statistic(
    'fold_to_cbet_flop',
    'Fold to CBet flop',
    'percent',
    'Folds face à CBet flop / occasions correspondantes',
  ),
  statistic('four_bet', '4-bet', 'percent', '4-bets / occasions de 4-bet'),
  statistic('fold_vs_three_bet', 'Fold face au 3-bet', 'percent', 'Folds / occasions face à un 3-bet'),
  statistic('cbet_turn', 'CBet turn', 'percent', 'CBet turn / occasions de CBet turn'),
  statistic('bet_river', 'Bet river', 'percent', 'Bets river / occasions suivies par le moteur'),
  statistic('steal_preflop', 'Steal préflop', 'percent', 'Steals / occasions de steal'),
  statistic('fold_vs_steal', 'Fold face au steal', 'percent', 'Folds / occasions face au steal'),
  statistic('check_raise_flop', 'Check-raise flop', 'percent', 'Check-raises / occasions au flop'),
  statistic('check_raise_turn', 'Check-raise turn', 'percent', 'Check-raises / occasions à la turn'),
  statistic('check_raise_river', 'Check-raise river', 'percent', 'Check-raises / occasions à la river'),
  statistic('wtsd', 'WTSD', 'percent', 'Showdowns / support WTSD persisté'),
  statistic('af', 'AF', 'ratio', 'Actions agressives / calls'),
  statistic('bb_100', 'bb/100', 'bb_per_100', 'Gain net en bb / mains × 100'),
];

export function findStatistic(id: string): StatisticDefinition | undefined {
  return STATISTICS.find((definition) => definition.id === id);
}
