// What the engine-alone scripts share: the npm package's compiler, loaded
// from the engine's own node_modules, with the six fonts the product loads,
// on a workspace root that exists nowhere (so nothing is read from disk).
'use strict';
const fs = require('fs');
const path = require('path');

const fontFiles = [
  'NotoSans-Regular.ttf', 'NotoSans-Bold.ttf', 'NotoSans-Italic.ttf', 'NotoSans-BoldItalic.ttf',
  'NotoSansArabic-Regular.ttf', 'NotoSansArabic-Bold.ttf',
];
const root = '/qv-bench-root-does-not-exist';

function createCompiler(engineDir, fontsDir) {
  const { NodeCompiler } = require(require.resolve('@myriaddreamin/typst-ts-node-compiler', { paths: [engineDir] }));
  const compiler = NodeCompiler.create({
    workspace: root,
    fontArgs: [{ fontBlobs: fontFiles.map((f) => fs.readFileSync(path.join(fontsDir, f))) }],
  });
  return { compiler, root };
}

module.exports = { createCompiler };
