// The shell embeds one document, one script and one stylesheet: fail the build if Vite produced anything else.
import { readdirSync } from 'node:fs';

const assets = readdirSync(new URL('../dist/assets', import.meta.url));
const scripts = assets.filter((name) => name.endsWith('.js'));
const styles = assets.filter((name) => name.endsWith('.css'));
const others = assets.filter((name) => !name.endsWith('.js') && !name.endsWith('.css'));
const top = readdirSync(new URL('../dist', import.meta.url)).filter((name) => name !== 'assets');

if (scripts.length !== 1 || styles.length !== 1 || others.length !== 0 || top.join() !== 'index.html') {
  console.error(`unexpected build output: top=${top.join(',')} assets=${assets.join(',')}`);
  process.exit(1);
}
console.log(`build output: index.html, ${scripts[0]}, ${styles[0]}`);
