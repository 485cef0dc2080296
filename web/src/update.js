// Placeholder: the update control of the settings screen, loaded on demand.
export function updateControl() {
  throw new Error('not built yet: the update control');
}
