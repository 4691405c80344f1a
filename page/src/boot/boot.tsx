import { render } from 'preact';
import { MainView } from '../main/MainView';
import { OverlayView } from '../overlay/OverlayView';
import { invoke, isInShell } from '../shell';
import { UpdatesContainer } from '../updates/UpdatePanel';
import { isOverlayPage, realClock, runStartup, type StartupResult } from './startup';

/** Decides the page's one view. The main window inside the shell first waits for the local service. */
export function boot(root: HTMLElement): void {
  const overlay = isOverlayPage(window.location.search);
  if (!isInShell() || overlay) {
    render(<BootResult overlay={overlay} version={null} error={null} />, root);
    return;
  }
  render(
    <p class="desktop-startup" role="status">
      Démarrage du HUD…
    </p>,
    root,
  );
  void runStartup(invoke, realClock).then((result) =>
    render(<BootResult overlay={false} {...result} />, root),
  );
}

function BootResult({ overlay, version, error }: StartupResult & { overlay: boolean }) {
  const updates = version === null ? null : <UpdatesContainer version={version} />;
  if (error) {
    return (
      <main class="desktop-startup">
        <p role="alert">{error}</p>
        {updates}
      </main>
    );
  }
  return overlay ? <OverlayView /> : <MainView updates={updates} />;
}
