import type { ComponentChildren } from 'preact';
import { PREFLOP_CATEGORIES, POSTFLOP_CATEGORIES, type PostflopKey } from './categories';
import { classifyPlayer } from './classifyPlayer';
import { PostflopSymbol } from './PostflopSymbol';
import { PreflopSymbol } from './PreflopSymbol';
import { sampleProfile, type ProfileParts } from './sampleProfile';
import './profileLexicon.css';

const CATEGORY_DESCRIPTIONS: Record<string, string> = {
  recreatif_agro_loose:
    'Profil récréatif : habitudes encore irrégulières. Joue beaucoup de mains et relance fréquemment préflop.',
  intermediaire_agro:
    'Profil intermédiaire : habitudes plus structurées ; tendance agressive préflop, avec des relances fréquentes.',
  reg_agro:
    'Profil régulier agressif : habitudes structurées et stables, avec une tendance aux relances préflop.',
  recreatif_tight:
    'Profil récréatif tight : entre dans peu de mains, avec des habitudes encore irrégulières.',
  intermediaire_tight:
    'Profil intermédiaire tight : sélection restreinte de mains. Peut être un régulier ayant reçu peu de bonnes mains.',
  recreatif_passif_loose:
    'Profil récréatif : joue beaucoup de mains avec peu de relances, et une tendance au limp (entrer en payant la grosse blinde).',
  reg: 'Profil régulier : habitudes historiquement plus structurées et stables. Jaune orangé fixe.',
};

const SHAPE_EXAMPLES = [
  { bb100: 19.99, caption: '< 20 bb/100 ou valeur absente' },
  { bb100: 20, caption: '≥ 20 bb/100' },
];

const INTENSITY_EXAMPLES: { caption: string; profile: ProfileParts }[] = [
  { caption: 'Foncé', profile: { preflop: 'reg_agro', stats: { three_bet: 0.3 } } },
  { caption: 'Normal', profile: { preflop: 'reg_agro' } },
  { caption: 'Clair', profile: { preflop: 'reg_agro', stats: { three_bet: 0.12 } } },
  { caption: 'Vert fluo', profile: { preflop: 'recreatif_passif_loose', stats: { vpip: 0.7, pfr: 0.15 } } },
  {
    caption: 'Rose',
    profile: { preflop: 'recreatif_passif_loose', stats: { pfr: 0.2 }, subtags: ['limptrap'] },
  },
];

const CONFIDENCE_EXAMPLES = [
  { confidence: 0.4, caption: '≤ 0,40 : aucun' },
  { confidence: 0.5, caption: '> 0,40 et < 0,60 : blanc' },
  { confidence: 0.6, caption: '≥ 0,60 et < 0,80 : gris clair' },
  { confidence: 0.8, caption: '≥ 0,80 et < 0,95 : gris foncé' },
  { confidence: 0.95, caption: '≥ 0,95 : noir' },
];

const POSTFLOP_DESCRIPTIONS: Record<PostflopKey, string> = {
  trappeur: 'Piège à ours : tendance historique à cacher la force de sa main.',
  passif: 'Nuage sec : petites mises fréquentes et tendance à ne pas se battre pour le pot.',
  equilibre: 'Deux vagues : tendances variées ou équilibrées selon les situations observées.',
  value_forte_evidente: 'Gant de boxe fermé : taille de mise généralement liée à la force de la main.',
  bluffeur: 'Éclair : tendance historique au bluff. Ce profil ne prédit pas l’action à venir.',
};

// Profiles that bring out each pictogram's extras, read through the same classification as the markers.
const POSTFLOP_EXTRA_EXAMPLES: { title: string; description: string; profile: ProfileParts }[] = [
  {
    title: 'Bluffeur avec AF élevé',
    description:
      'Deux petits éclairs supplémentaires si AF ≥ 5. AF est le rapport des mises et relances aux calls historiques ; sans valeur définie, seul l’éclair principal apparaît.',
    profile: { postflop: 'bluffeur', stats: { af: 5 } },
  },
  {
    title: 'Passif avec WTSD élevé',
    description:
      'Pluie : si le WTSD historique brut est strictement supérieur à 50 %. WTSD : part des mains vues au flop qui atteignent le showdown.',
    profile: { postflop: 'passif', stats: { wtsd: 0.51 } },
  },
  {
    title: 'Passif calling station',
    description: 'Forte averse : tendance à payer souvent. Réservé au profil calling station.',
    profile: { postflop: 'passif', subtags: ['calling_station'] },
  },
];

const SUBTAGS = [
  { title: 'Calling station', description: 'Tendance à herocall/call muck des mains marginales.' },
  {
    title: 'Gambler',
    description:
      'Tendance à ne pas coucher un tirage malgré une grosse mise (passif) ou à partir à tapis avec un tirage ou une paire surfaite (bluffeur).',
  },
  { title: 'Petit bluffeur', description: 'Utilise le plus souvent de petites mises pour bluffer.' },
  { title: 'Thin value', description: 'Fait de petites mises avec des mains fragiles.' },
];

function PreflopSample({ profile, format }: { profile: ProfileParts; format: string }) {
  return <PreflopSymbol visual={classifyPlayer(sampleProfile(profile), format)} />;
}

function PostflopSample({ profile }: { profile: ProfileParts }) {
  const visual = classifyPlayer(sampleProfile(profile), 'cash_game');
  return (
    visual.postflop && (
      <PostflopSymbol
        category={visual.postflop}
        extraBolts={visual.extraBolts}
        passiveRain={visual.passiveRain}
      />
    )
  );
}

function Example({ sample, children }: { sample?: ComponentChildren; children: ComponentChildren }) {
  return (
    <div class="lexicon-example">
      {sample && <span class="symbol-sample">{sample}</span>}
      <div class="lexicon-text">{children}</div>
    </div>
  );
}

function Described({ title, description }: { title: string; description: string }) {
  return (
    <>
      <strong>{title}</strong>
      <span>{description}</span>
    </>
  );
}

export function ProfileLexicon() {
  return (
    <details class="profile-lexicon">
      <summary>Lexique des pastilles</summary>
      <p>
        Ces repères décrivent des tendances sur les mains terminées, dans le format de la table. Ils ne
        donnent aucune indication sur la main courante. Le nombre de mains reste visible sous chaque profil.
      </p>

      <h3>Préflop : couleur et niveau</h3>
      <p>
        Rouge : agressif préflop. Bleu : tight (sélectif). Vert : récréatif loose. Jaune orangé : régulier.
        Les teintes distinguent aussi les niveaux dans une même famille.
      </p>
      <div class="lexicon-categories">
        {PREFLOP_CATEGORIES.map((category) => (
          <Example
            key={category.key}
            sample={<PreflopSample profile={{ preflop: category.key }} format="cash_game" />}
          >
            <Described title={category.label} description={CATEGORY_DESCRIPTIONS[category.key]} />
          </Example>
        ))}
      </div>

      <h3>Formes</h3>
      <p>
        Rond : récréatif. Carré : intermédiaire. Étoile à cinq branches : régulier, avec ou sans tendance
        agressive. L’étoile a six branches si le gain historique du même format atteint{' '}
        <strong>20 bb/100</strong> (grosses blindes gagnées pour 100 mains). Une valeur absente conserve cinq
        branches.
      </p>
      <div class="lexicon-inline">
        {SHAPE_EXAMPLES.map(({ bb100, caption }) => (
          <Example
            key={caption}
            sample={
              <PreflopSample profile={{ preflop: 'reg', stats: { bb_100: bb100 } }} format="cash_game" />
            }
          >
            {caption}
          </Example>
        ))}
      </div>

      <h3>Intensités selon le format</h3>
      <p>
        VPIP : part des mains avec investissement volontaire préflop. PFR : part des mains relancées préflop.
        3-bet : fréquence de surrelance face à une relance. Les pourcentages historiques disponibles sont
        comparés sans arrondi, dans l’ordre indiqué.
      </p>
      <div class="lexicon-table-scroll">
        <table class="lexicon-thresholds">
          <thead>
            <tr>
              <th scope="col">Famille</th>
              <th scope="col">Cash game / Tournoi</th>
              <th scope="col">3-max</th>
            </tr>
          </thead>
          <tbody>
            <tr>
              <th scope="row">Vert</th>
              <td>Fluo si VPIP ≥ 50 % et PFR ≤ 10 %. Sinon clair si VPIP ≥ 45 %. Sinon normal.</td>
              <td>
                Fluo si VPIP ≥ 70 % et PFR ≤ 15 %. Sinon rose si « limptrap » et PFR &gt; 15 %. Sinon clair si
                VPIP ≥ 65 %. Sinon normal.
              </td>
            </tr>
            <tr>
              <th scope="row">Bleu</th>
              <td>Foncé si VPIP ≤ 15 % et 3-bet ≤ 7 %. Sinon clair si PFR ≥ 15 %. Sinon normal.</td>
              <td>Foncé si VPIP ≤ 25 % et 3-bet ≤ 12 %. Sinon clair si PFR ≥ 25 %. Sinon normal.</td>
            </tr>
            <tr>
              <th scope="row">Rouge</th>
              <td>Foncé si 3-bet ≥ 15 %. Sinon clair si 3-bet ≤ 7 %. Sinon normal.</td>
              <td>Foncé si 3-bet ≥ 30 %. Sinon clair si 3-bet ≤ 12 %. Sinon normal.</td>
            </tr>
            <tr>
              <th scope="row">Jaune orangé</th>
              <td colSpan={2}>Teinte fixe pour le régulier sans suffixe agressif.</td>
            </tr>
          </tbody>
        </table>
      </div>
      <p>
        « Limptrap » décrit une tendance historique à piéger après un limp. Le rose est réservé au récréatif
        loose en 3-max. Une statistique indisponible ne valide aucun seuil ; une règle suivante peut encore
        s’appliquer avec les autres valeurs disponibles.
      </p>
      <div class="lexicon-inline" role="group" aria-label="Exemples d’intensité">
        {INTENSITY_EXAMPLES.map(({ caption, profile }) => (
          <Example key={caption} sample={<PreflopSample profile={profile} format="expresso" />}>
            {caption}
          </Example>
        ))}
      </div>

      <h3>Contour : confiance globale du profil M1</h3>
      <p>
        Le contour représente la confiance <strong>globale</strong> du profil historique actuellement
        disponible, entre 0 et 1. Ce n’est pas une probabilité de la main courante. Une confiance absente ou
        invalide ne dessine aucun contour.
      </p>
      <div class="lexicon-confidence">
        {CONFIDENCE_EXAMPLES.map(({ confidence, caption }) => (
          <Example
            key={caption}
            sample={<PreflopSample profile={{ preflop: 'reg', confidence }} format="cash_game" />}
          >
            {caption}
          </Example>
        ))}
      </div>

      <h3>Postflop : pictogramme sous la pastille</h3>
      <div class="lexicon-postflop">
        {POSTFLOP_CATEGORIES.map(({ key, label }) => (
          <Example key={key} sample={<PostflopSample profile={{ postflop: key }} />}>
            <Described title={label} description={POSTFLOP_DESCRIPTIONS[key]} />
          </Example>
        ))}
        {POSTFLOP_EXTRA_EXAMPLES.map(({ title, description, profile }) => (
          <Example key={title} sample={<PostflopSample profile={profile} />}>
            <Described title={title} description={description} />
          </Example>
        ))}
      </div>

      <h3>Subtags</h3>
      <div class="lexicon-subtags">
        {SUBTAGS.map(({ title, description }) => (
          <Example key={title}>
            <Described title={title} description={description} />
          </Example>
        ))}
      </div>

      <h3>Profil indéterminé</h3>
      <p>
        Préflop indéterminé : rond gris sans contour de confiance. Postflop indéterminé : aucun pictogramme.
        Les deux axes sont indépendants ; un axe connu reste visible. Si les deux manquent, seuls le rond gris
        et le nombre de mains apparaissent.
      </p>
    </details>
  );
}
