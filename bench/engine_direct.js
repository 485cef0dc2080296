// The engine alone, for comparison with the C++ world: compiles and exports
// the same markup sequence as engine_bench through the npm package directly,
// with the same fonts, image and cache trimming, and prints the timings.
//
// node engine_direct.js <engine dir> <fonts dir> <markup template> <logo> <runs> <warmup> <first run number>
'use strict';
const fs = require('fs');

const { createCompiler } = require('./direct_compiler.js');

const [engineDir, fontsDir, templatePath, logoPath, runsText, warmupText, firstText] = process.argv.slice(2);
const { compiler, root } = createCompiler(engineDir, fontsDir);
compiler.mapShadow(root + '/assets/logo-issue.png', fs.readFileSync(logoPath));
const template = fs.readFileSync(templatePath, 'utf8');
const runs = parseInt(runsText, 10);
const warmup = parseInt(warmupText, 10);
const first = parseInt(firstText || '0', 10);

function once(i) {
  compiler.addSource(root + '/main.typ', template.split('{{N}}').join(String(i)));
  const result = compiler.compile({ mainFilePath: root + '/main.typ' });
  compiler.evictCache(10);
  if (result.hasError()) throw new Error(JSON.stringify(result.takeError().shortDiagnostics));
  const pdf = compiler.pdf(result.result, { pdfStandard: 'a-2a', creationTimestamp: 1700000000 });
  if (pdf.length < 1000) throw new Error('short PDF');
}

// Warm-up documents are numbered apart from the timed ones.
for (let i = 0; i < warmup; i++) once(900000 + i);
const times = [];
for (let i = 0; i < runs; i++) {
  const t0 = process.hrtime.bigint();
  once(first + i);
  times.push(Number(process.hrtime.bigint() - t0) / 1e6);
}
times.sort((a, b) => a - b);
const median = times[Math.floor(times.length / 2)];
const mean = times.reduce((a, b) => a + b, 0) / times.length;
process.stdout.write(JSON.stringify({ median_ms: median, mean_ms: mean, runs }) + '\n');
