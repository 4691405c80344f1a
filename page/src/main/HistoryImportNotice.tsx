export function HistoryImportNotice({ importing }: { importing: boolean }) {
  return (
    <div role="status">
      {importing && (
        <p class="history-import-notice">
          <strong>Import des historiques en cours</strong>
          <span>Le HUD n’est pas encore prêt à afficher les tables. Laissez-le ouvert pendant l’import.</span>
        </p>
      )}
    </div>
  );
}
