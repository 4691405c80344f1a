// The bridge's transport in WebKitGTK, in the page's own world. The message channel exists only in the shell's
// script world of the top-level page, where the relay (webkit_relay.js) posts each text and hands the answer back;
// the two halves exchange texts as "<id> <text>" in events on the document.
() => {
  const pending = new Map();
  let last = 0;
  document.addEventListener('velarin-bridge-answer', (event) => {
    const detail = event.detail;
    if (typeof detail !== 'string') return;
    const space = detail.indexOf(' ');
    const id = Number(detail.slice(0, space));
    const settle = pending.get(id);
    if (!settle) return;
    pending.delete(id);
    settle(detail.slice(space + 1));
  });
  return (text) =>
    new Promise((resolve) => {
      last += 1;
      pending.set(last, resolve);
      document.dispatchEvent(new CustomEvent('velarin-bridge-request', { detail: `${last} ${text}` }));
    });
}
