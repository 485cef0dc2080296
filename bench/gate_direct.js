// The engine alone, cold, for comparison with "quorvane --gate": starts,
// loads the six fonts, then compiles and exports as plain PDF every markup
// file given, in order, the way the self-test's typesetting does.
//
// node gate_direct.js <engine dir> <fonts dir> <markup file>...
'use strict';
const fs = require('fs');

const { createCompiler } = require('./direct_compiler.js');

const [engineDir, fontsDir, ...files] = process.argv.slice(2);
const { compiler, root } = createCompiler(engineDir, fontsDir);
for (const f of files) {
  compiler.addSource(root + '/main.typ', fs.readFileSync(f, 'utf8'));
  const result = compiler.compile({ mainFilePath: root + '/main.typ' });
  if (result.hasError()) throw new Error(JSON.stringify(result.takeError().shortDiagnostics));
  const pdf = compiler.pdf(result.result, { creationTimestamp: 1790035200 });
  if (pdf.length < 1000) throw new Error('short PDF');
}
