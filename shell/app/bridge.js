// Injected at document start into every page of both shells: window.__VELARIN__, the page's one door to the
// native side, only in the app's own top-level pages. The shell passes the window's label, its app origin and its
// transport (connect() gives a function that sends one text and resolves with the answer text). Every call
// resolves with the JSON answer or rejects with the refusal's text (a string).
(label, origin, connect) => {
  if (location.origin !== origin || window.top !== window || '__VELARIN__' in window) return;
  const post = connect();
  const listeners = new Map();

  async function send(message) {
    let text;
    try {
      text = JSON.stringify(message);
    } catch (error) {
      throw `the arguments cannot be sent as JSON: ${error?.message ?? error}`;
    }
    let answer;
    try {
      answer = JSON.parse(await post(text));
    } catch (error) {
      throw `the shell did not answer: ${error?.message ?? error}`;
    }
    if (answer.ok) return answer.value;
    throw answer.error;
  }

  const windowOp = (op, target, extra) => send({ kind: 'window', op, label: target, ...extra });

  const api = {
    inShell: true,
    label,
    invoke: (command, args) => send({ kind: 'invoke', command, args }),
    emit: (event, payload) => send({ kind: 'emit', event, payload }),
    async listen(event, handler) {
      await send({ kind: 'listen', event });
      const entry = { handler };
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event).add(entry);
      return () => {
        listeners.get(event)?.delete(entry);
      };
    },
    windows: () => send({ kind: 'window', op: 'windows' }),
    title: (target) => windowOp('title', target),
    isVisible: (target) => windowOp('isVisible', target),
    scaleFactor: (target) => windowOp('scaleFactor', target),
    position: (target) => windowOp('position', target),
    size: (target) => windowOp('size', target),
    setPosition: (target, x, y) => windowOp('setPosition', target, { x, y }),
    setSize: (target, width, height) => windowOp('setSize', target, { width, height }),
    show: (target) => windowOp('show', target),
    close: (target) => windowOp('close', target),
    openUrl: (url) => send({ kind: 'openUrl', url }),
  };
  // The shell delivers broadcast events through this; a failing handler does not stop the others.
  Object.defineProperty(api, '__dispatch', {
    value(event, payload) {
      for (const entry of [...(listeners.get(event) ?? [])]) {
        try {
          entry.handler({ event, payload });
        } catch (error) {
          setTimeout(() => {
            throw error;
          });
        }
      }
    },
  });
  Object.defineProperty(window, '__VELARIN__', { value: Object.freeze(api), enumerable: true });
}
