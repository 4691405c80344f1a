import './styles/page.css';
import './styles/updates.css';
import './styles/mainView.css';
import { boot } from './boot/boot';

boot(document.getElementById('root')!);
