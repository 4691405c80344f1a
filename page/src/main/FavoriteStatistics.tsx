import { STATISTICS } from '../statistics/catalogue';

interface FavoriteStatisticsProps {
  favorites: readonly string[];
  onToggle: (id: string, ticked: boolean) => void;
}

export function FavoriteStatistics({ favorites, onToggle }: FavoriteStatisticsProps) {
  return (
    <section class="favorite-controls" aria-labelledby="favorite-statistics-heading">
      <h2 id="favorite-statistics-heading">Statistiques favorites</h2>
      <p>Choisissez les données affichées au survol des repères. L’ordre suit cette liste.</p>
      <div class="favorite-grid">
        {STATISTICS.map(({ id, label, fractionDescription }) => (
          <label key={id} title={fractionDescription}>
            <input
              type="checkbox"
              checked={favorites.includes(id)}
              onChange={(event) => onToggle(id, event.currentTarget.checked)}
            />
            {label}
          </label>
        ))}
      </div>
    </section>
  );
}
