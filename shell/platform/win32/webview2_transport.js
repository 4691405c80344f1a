// The bridge's transport in WebView2: each message goes out with an id and its answer comes back with that id.
() => {
  const webview = window.chrome.webview;
  const pending = new Map();
  let last = 0;
  webview.addEventListener('message', (event) => {
    const settle = pending.get(event.data?.id);
    if (!settle) return;
    pending.delete(event.data.id);
    settle(event.data.answer);
  });
  return (text) =>
    new Promise((resolve, reject) => {
      last += 1;
      const id = last;
      pending.set(id, resolve);
      try {
        webview.postMessage({ id, text });
      } catch (error) {
        pending.delete(id);
        reject(error);
      }
    });
}
