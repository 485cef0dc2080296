// Photographs every route in a window 320 wide, in English and Arabic: the
// first screenful, and the whole column drawn in a tall window.
//
//   node web/test/narrow-gallery.mjs OUT_DIR

import { photograph, settled } from "./harness/gallery.js";
import { narrowOptions, narrowRoutes, showNarrow } from "./narrow-routes.js";

await photograph({
  script: import.meta.url, shots: narrowRoutes,
  async take({ harness, shot, lang, file }) {
    for (const [suffix, height] of [["", 640], ["-whole", 2400]]) {
      const { tab, context } = await harness.newPage(narrowOptions(shot, lang, { width: 320, height }));
      await showNarrow(tab, shot);
      await settled(tab);
      await tab.screenshot({ path: file(`narrow-${shot.name}-${lang}${suffix}`) });
      await context.close();
    }
  },
});
