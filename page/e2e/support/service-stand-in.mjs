// Runs the tracking-service stand-in for the browser tests. It ends when its standard input closes,
// so this wrapper holds the pipe open and closes it on SIGTERM/SIGINT (or dies with it on SIGKILL).
import { spawn } from 'node:child_process';
import { mkdirSync, openSync, rmSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const [origin] = process.argv.slice(2);
const pageRoot = fileURLToPath(new URL('../..', import.meta.url));
const binary = process.env.VELARIN_SERVICE_BIN ?? `${pageRoot}../build/desktop-service/velarin-hud-service`;
// Copies that run side by side each get a folder of their own: one would remove the data of the other.
const folder = process.env.VELARIN_STAND_IN_FOLDER ?? `${pageRoot}e2e-out`;
const data = `${folder}/service-data`;
rmSync(data, { recursive: true, force: true });
mkdirSync(data, { recursive: true });

const log = openSync(`${folder}/service.log`, 'w');
const service = spawn(binary, ['--control'], {
  stdio: ['pipe', log, log],
  env: {
    ...process.env,
    VELARIN_SERVICE_DATA: data,
    VELARIN_SERVICE_ORIGINS: origin,
    VELARIN_SERVICE_SCENARIO: fileURLToPath(new URL('./empty-scenario.json', import.meta.url)),
  },
});
const stop = () => service.stdin.end();
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
service.on('error', (error) => {
  console.error(`cannot start ${binary}: ${error.message}`);
  process.exit(1);
});
service.on('exit', (code) => process.exit(code ?? 1));
