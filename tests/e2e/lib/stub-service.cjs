#!/usr/bin/env node
// A scripted stand-in for the tracking service, for the shell's end-to-end tests. Installed by
// installStubService() as desktop-service/velarin-hud-service; reads stub.json from its working folder:
//   { "readyAfterMs": 0 | null (never), "stdout": ["line", ...], "stderr": "text",
//     "http": true (serve GET /health on 127.0.0.1:8100 with CORS for the app origin) }
// When its standard input ends it writes the file "stdin-ended" and exits 0.
'use strict';
const fs = require('node:fs');
const http = require('node:http');

const options = JSON.parse(fs.readFileSync('stub.json', 'utf8'));
const port = Number(process.env.VELARIN_SERVICE_PORT ?? 8100);

for (const line of options.stdout ?? []) process.stdout.write(line + '\n');
if (options.stderr) process.stderr.write(options.stderr);

function ready() {
  if (options.readyAfterMs === null || options.readyAfterMs === undefined) return;
  setTimeout(() => process.stdout.write('VELARIN_READY\n'), options.readyAfterMs);
}

if (options.http) {
  const server = http.createServer((request, response) => {
    response.setHeader('Access-Control-Allow-Origin', request.headers.origin ?? '*');
    response.setHeader('Content-Type', 'application/json');
    if (request.url === '/health') {
      response.end(JSON.stringify({ service: 'hud_service', scope: 'historical-only' }));
    } else {
      response.statusCode = 404;
      response.end('{}');
    }
  });
  server.listen(port, '127.0.0.1', ready);
} else {
  ready();
}

process.stdin.resume();
process.stdin.on('end', () => {
  fs.writeFileSync('stdin-ended', 'yes');
  process.exit(0);
});
