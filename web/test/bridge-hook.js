// Module hook for node's test runner: the page's modules import
// core/bridge.js, the transport of the real window; under node they get the
// fake bridge.

const fake = new URL("./node-bridge.js", import.meta.url).href;
const real = new URL("../src/core/bridge.js", import.meta.url).href;

export async function resolve(specifier, context, next) {
  if (context.parentURL?.includes("/web/src/") && specifier.endsWith("bridge.js")) {
    if (new URL(specifier, context.parentURL).href === real) return { url: fake, shortCircuit: true };
  }
  return next(specifier, context);
}
