import { badgeLabel, handsCountText } from './badgeText';
import { classifyPlayer } from './classifyPlayer';
import { PostflopSymbol } from './PostflopSymbol';
import { PreflopSymbol } from './PreflopSymbol';
import './symbols.css';

/** What the badge reads of a seated player; the profile keeps the service's record as received in `source`. */
export interface BadgePlayer {
  name: string;
  hands: number;
  profile: { source: unknown } | null;
}

export function MarkerBadge({ player, formatScope }: { player: BadgePlayer; formatScope: unknown }) {
  const visual = classifyPlayer(player.profile?.source ?? null, formatScope);
  return (
    <span class="hud-profile" role="img" aria-label={badgeLabel(player.name, visual, player.hands)}>
      <PreflopSymbol visual={visual} />
      {visual.postflop && (
        <PostflopSymbol
          category={visual.postflop}
          extraBolts={visual.extraBolts}
          passiveRain={visual.passiveRain}
        />
      )}
      <span class="hud-count" aria-hidden="true">
        {handsCountText(player.hands)}
      </span>
    </span>
  );
}
