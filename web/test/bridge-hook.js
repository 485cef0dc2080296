// Module hook for node's test runner: the page's modules import "./bridge.js",
// the transport of the real window; under node they get the fake bridge.

const fake = new URL("./node-bridge.js", import.meta.url).href;

export async function resolve(specifier, context, next) {
  if (specifier === "./bridge.js" && context.parentURL?.includes("/web/src/")) {
    return { url: fake, shortCircuit: true };
  }
  return next(specifier, context);
}
