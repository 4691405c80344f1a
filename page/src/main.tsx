import { render } from 'preact';
import './style.css';

render(<p>Démarrage du HUD…</p>, document.getElementById('root')!);
