// The galleries photograph screens for a person to look at after a change of
// look. Each lists its shots; `photograph` takes every shot in every language
// and colour scheme asked, each in a fresh tab, into the folder named on the
// command line, and prints each file it wrote.

import { mkdir } from "node:fs/promises";
import { basename, join } from "node:path";

import { openHarness } from "./page.js";
import { idle } from "./time.js";

// `take({ harness, shot, lang, colorScheme, file })` opens its tab, brings
// the shot on screen and writes `file(name)`; it closes what it opened.
export async function photograph({ script, languages = ["en", "ar"], schemes = ["light"], shots, take }) {
  const out = process.argv[2];
  if (!out) {
    console.error(`usage: node ${basename(script)} OUT_DIR`);
    process.exit(2);
  }
  await mkdir(out, { recursive: true });
  const harness = await openHarness();
  try {
    for (const lang of languages) {
      for (const colorScheme of schemes) {
        for (const shot of shots) {
          await take({ harness, shot, lang, colorScheme, file: (name) => {
            const path = join(out, `${name}.png`);
            console.log(path);
            return path;
          } });
        }
      }
    }
  } finally {
    await harness.close();
  }
}

// A picture is taken once every answer has been taken in and every finite
// transition has ended, so it never shows a dialog half faded in. A looping
// animation (a spinner) is left running.
export async function settled(tab) {
  await idle(tab);
  await tab.evaluate(async () => {
    const ending = document.getAnimations().filter((a) => a.effect?.getComputedTiming().iterations !== Infinity);
    await Promise.all(ending.map((a) => a.finished.catch(() => {})));
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
  });
}
