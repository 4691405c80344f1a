import { useEffect, useRef, useState } from 'preact/hooks';
import { invoke } from '../shell';
import {
  checkAnswered,
  checkRefused,
  checkStarted,
  initialUpdatePanel,
  installAnswered,
  installRefused,
  installStarted,
  readCheckAnswer,
  type UpdatePanelState,
} from './updatePanelState';

/** The update panel inside its container; unmounting empties the container. */
export function UpdatesContainer({ version }: { version: string }) {
  return (
    <div class="desktop-updates">
      <UpdatePanel version={version} />
    </div>
  );
}

function UpdatePanel({ version }: { version: string }) {
  const [state, setState] = useState(() => initialUpdatePanel(version));
  const mounted = useRef(true);
  useEffect(
    () => () => {
      mounted.current = false;
    },
    [],
  );
  const apply = (change: (current: UpdatePanelState) => UpdatePanelState) => {
    if (mounted.current) setState(change);
  };

  const check = async () => {
    apply(checkStarted);
    let answer: string | null | undefined;
    try {
      answer = readCheckAnswer(await invoke('desktop_check_update'));
    } catch {
      answer = undefined;
    }
    apply((current) =>
      answer === undefined ? checkRefused(current) : checkAnswered(current, version, answer),
    );
  };

  const install = async () => {
    const { found } = state;
    if (found === '') return;
    apply(installStarted);
    try {
      await invoke('desktop_install_update', { version: found });
      apply(installAnswered);
    } catch (reason) {
      apply((current) => installRefused(current, version, reason));
    }
  };

  return (
    <>
      <div class="desktop-update-actions">
        <button type="button" disabled={!state.checkEnabled} onClick={() => void check()}>
          Vérifier les mises à jour
        </button>
        <button
          type="button"
          hidden={!state.installShown}
          disabled={!state.installEnabled}
          onClick={() => void install()}
        >
          {state.installText}
        </button>
      </div>
      <p role="status">{state.status}</p>
    </>
  );
}
