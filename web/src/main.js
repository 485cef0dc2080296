// The page's entry module. Until the screens exist it holds only the bridge,
// so the window and its transport can be exercised on their own.
import './style.css';
import * as bridge from './bridge.js';

export { bridge };

// The update control is a module of its own, loaded only when the settings
// screen shows it.
export function loadUpdateControl() {
  return import('./update.js');
}
