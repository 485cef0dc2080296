// The page's type check: tsc reads web/src as JavaScript with its JSDoc
// (tsconfig.json), so an answer's member that the generated typedefs do
// not declare, or an option a function does not take, fails. The check is
// run twice: over web/src, where it must find nothing, and over web/src
// with a planted screen that misreads a document, where it must name the
// misspelled member (a check that could not fail would pass as well).
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, relative } from "node:path";
import { fileURLToPath } from "node:url";

const webDir = join(dirname(fileURLToPath(import.meta.url)), "..");
const tsc = join(webDir, "node_modules", "typescript", "bin", "tsc");

function check(project) {
  const run = spawnSync(process.execPath, [tsc, "-p", project], { cwd: webDir, encoding: "utf8" });
  if (run.error) throw run.error;
  return { status: run.status, output: `${run.stdout}${run.stderr}` };
}

const clean = check(join(webDir, "tsconfig.json"));
if (clean.status !== 0) {
  process.stderr.write(clean.output);
  process.stderr.write("the page's type check failed (web/tsconfig.json)\n");
  process.exit(1);
}

const scratch = mkdtempSync(join(tmpdir(), "qv-typecheck-"));
try {
  const planted = join(scratch, "tsconfig.json");
  const fromScratch = (path) => relative(scratch, join(webDir, path)).split("\\").join("/");
  writeFileSync(planted, JSON.stringify({
    extends: fromScratch("tsconfig.json"),
    include: [fromScratch("src/**/*.js"), fromScratch("types/*.d.ts"), fromScratch("test/planted/misspelled-member.js")],
  }));
  const misread = check(planted);
  if (misread.status === 0 || !misread.output.includes("'numbr_text' does not exist on type 'Document'")) {
    process.stderr.write(misread.output);
    process.stderr.write("the type check let a misspelled member of a document pass\n");
    process.exit(1);
  }
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
console.log("the page's type check holds, and refuses a misspelled member");
