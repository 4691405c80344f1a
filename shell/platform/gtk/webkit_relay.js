// Runs in the shell's own script world, in the app's top-level page only: the one place where the message channel
// exists, so frames and page scripts cannot post to it. Forwards each request text and answers under its id.
(origin) => {
  if (window.top !== window || location.origin !== origin) return;
  const channel = window.webkit.messageHandlers.velarin;
  document.addEventListener('velarin-bridge-request', (event) => {
    const detail = event.detail;
    if (typeof detail !== 'string') return;
    const space = detail.indexOf(' ');
    const id = detail.slice(0, space);
    if (!/^[0-9]+$/.test(id)) return;
    const answer = (text) =>
      document.dispatchEvent(new CustomEvent('velarin-bridge-answer', { detail: `${id} ${text}` }));
    Promise.resolve(detail.slice(space + 1))
      .then((text) => channel.postMessage(text))
      .then(answer, (error) => answer(JSON.stringify({ ok: false, error: `the shell did not answer: ${error}` })));
  });
}
