// The preview panel and the second-language texts card in chromium: the SVG
// road into the page, and what the panel and the card show.

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { after, before, test } from "node:test";

import { openHarness } from "../harness/page.js";
import { idle } from "../harness/time.js";

let harness;
before(async () => {
  harness = await openHarness();
});
after(async () => {
  await harness?.close();
});

async function withPage(options, body, violations = []) {
  const page = await harness.newPage(options);
  try {
    await body(page.tab, page);
    assert.deepEqual(await page.tab.evaluate(() => window.__violations), violations, "policy violations");
    const blockedHandlers = violations.length;
    const problems = page.problems.filter((p) => !(blockedHandlers && p.startsWith("console: Executing inline event handler violates")));
    assert.equal(page.problems.length - problems.length, blockedHandlers);
    assert.deepEqual(problems, []);
  } finally {
    await page.context.close();
  }
}

const hostile = `<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"
  xmlns:h="http://www.w3.org/1999/xhtml" viewBox="0 0 595 842" onload="window.__ran = 'onload'">
  <script>window.__ran = 'script'</script>
  <defs><path id="g1" d="M0 0h10v10z"/></defs>
  <use xlink:href="#g1" onclick="window.__ran = 'click'"/>
  <a xlink:href="javascript:window.__ran = 'link'"><text x="10" y="20">Pay here</text></a>
  <a href=" javascript:window.__ran = 'link2'"><text x="10" y="40">Or here</text></a>
  <image href="data:image/png;base64,iVBORw0KGgo=" width="1" height="1"/>
  <image xlink:href="https://example.com/track.png" width="1" height="1"/>
  <foreignObject width="100" height="100"><h:iframe src="https://example.com"/></foreignObject>
  <h:img src="x" onerror="window.__ran = 'img'"/>
  <set attributeName="href" to="javascript:window.__ran = 'set'"/>
  <text x="10" y="60">&lt;b&gt;Ltd&lt;/b&gt;</text>
</svg>`;

test("a hostile page drawing arrives scrubbed and runs nothing", async () => {
  await withPage({}, async (tab) => {
    const seen = await tab.evaluate((svg) => {
      const box = document.createElement("div");
      document.body.append(box);
      window.__page.preview.renderPreviewPanel(box, { svg_pages: [svg], page_count: 1, page_w_pt: 595.28, page_h_pt: 841.89, warnings: [] }, [], "ltr");
      const root = box.querySelector(".preview-page svg");
      const hrefs = [...root.querySelectorAll("*")].flatMap((e) =>
        [...e.attributes].filter((a) => a.localName === "href").map((a) => a.value),
      );
      const handlers = [...root.querySelectorAll("*"), root].flatMap((e) => [...e.getAttributeNames()].filter((n) => n.startsWith("on")));
      return {
        names: [...new Set([...root.querySelectorAll("*")].map((e) => e.localName))].sort(),
        hrefs,
        handlers,
        texts: [...root.querySelectorAll("text")].map((t) => t.textContent),
        svgElement: root instanceof SVGSVGElement,
      };
    }, hostile);
    assert.deepEqual(seen.names, ["a", "defs", "image", "path", "text", "use"]);
    assert.deepEqual(seen.hrefs, ["#g1", "data:image/png;base64,iVBORw0KGgo="]);
    assert.deepEqual(seen.handlers, []);
    assert.deepEqual(seen.texts, ["Pay here", "Or here", "<b>Ltd</b>"]);
    assert.ok(seen.svgElement);
    await tab.click(".preview-page use", { force: true }).catch(() => {});
    await idle(tab);
    assert.equal(await tab.evaluate(() => window.__ran), undefined);
    // The policy already refuses the three handlers while the text is parsed,
    // before the scrub takes them out: a second wall, not the first.
  }, ["script-src-attr inline", "script-src-attr inline", "script-src-attr inline"]);
});

// A page drawn as the engine draws it: groups named by a digest of what
// they draw, a moved group keeping its name.
const shownDrawing = `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100" width="100" height="100">
<defs class="glyph"><path id="g1" d="M0 0h1v1z"/></defs><g class="typst-page" data-tid="pA"><g data-tid="gA" class="typst-group">
<g transform="translate(1,1)" data-tid="pX"><g data-tid="gX"><use href="#g1"/></g></g>
<g transform="translate(5,5)" data-tid="pY"><g data-tid="gY"><path d="M0 0h2"/></g></g></g></g></svg>`;
// The next drawing: X moved, Y gone, a new group Z with hostile content, a
// new glyph, handlers on the root and on the moved group.
const nextDrawing = `<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"
  xmlns:h5="http://www.w3.org/1999/xhtml" viewBox="0 0 100 100" width="100" height="100" onload="window.__ran = 'onload'">
<style>svg { display: none }</style>
<defs class="glyph"><path id="g1" d="M0 0h1v1z"/><path id="g2" d="M0 0h3"/></defs><g class="typst-page" data-tid="pB"><g data-tid="gB" class="typst-group">
<g transform="translate(2,1)" data-tid="pX" onclick="window.__ran = 'click'"><g data-tid="gX"><use href="#g1"/></g></g>
<g transform="translate(7,7)" data-tid="pZ"><g data-tid="gZ"><script>window.__ran = 'script'</script><use xlink:href="#g2" onmouseover="window.__ran = 'over'"/>
<a href="javascript:window.__ran = 'link'"><path d="M0 0h4"/></a><foreignObject><h5:div>text &lt;b&gt;</h5:div></foreignObject></g></g></g></g></svg>`;

test("a new drawing patched into the shown one keeps what they share and arrives scrubbed", async () => {
  // Read as it stands, and with what the shown drawing holds cut out first.
  for (const against of [false, true]) {
    await withPage({}, async (tab) => {
      const seen = await patchedDrawings(tab, against);
      assert.deepEqual(seen, {
        resized: false, same: true, transform: "translate(2,1)", equal: true, ran: undefined,
        real: { equal: true, groups: true }, broken: "kept",
      }, `read against the shown drawing: ${against}`);
    }, ["script-src-attr inline", "script-src-attr inline", "script-src-attr inline", "script-src-attr inline", "script-src-attr inline", "script-src-attr inline"]);
  }
});

function patchedDrawings(tab, against) {
  return tab.evaluate(async ({ shownDrawing, nextDrawing, against }) => {
    const { importSvgPage, patchSvgPage } = window.__page.preview;
    const readSvgPage = (text, shown) => window.__page.preview.readSvgPage(text, against ? shown : null);
    // The drawing's tree with each element's attributes in name order.
    const text = (node) =>
      node.nodeType !== Node.ELEMENT_NODE
        ? node.nodeValue
        : `<${node.localName} ${[...node.attributes].map((a) => `${a.name}=${a.value}`).sort().join(" ")}>` +
          `${[...node.childNodes].map(text).join("")}</${node.localName}>`;
    const box = document.createElement("div");
    document.body.append(box);
    const svg = importSvgPage(shownDrawing);
    box.append(svg);
    const moved = svg.querySelector("[data-tid='pX']");
    const glyph = svg.querySelector("#g1");
    const use = moved.querySelector("use");
    const resized = patchSvgPage(svg, readSvgPage(nextDrawing, svg));
    const after = {
      resized,
      same: svg.querySelector("[data-tid='pX']") === moved && moved.querySelector("use") === use && svg.querySelector("#g1") === glyph,
      transform: moved.getAttribute("transform"),
      equal: text(svg) === text(importSvgPage(nextDrawing)),
      ran: window.__ran,
    };
    // The engine's own drawing, every group renamed and moved: the patch
    // walks it all and still gives what a fresh import gives.
    const preview = await window.__page.client.renderPreview({ typeId: "7a1e0c55-4b1d-4e2a-9c3b-2d5f6e7a8b90", documentId: null, layoutOverride: null, pages: "first" });
    const page = preview.svg_pages[0];
    const renamed = page.replace(/data-tid="([^"]*)"/g, 'data-tid="$1-2"').replace(/translate\(([-0-9.]+),/g, (all, x) => `translate(${Number(x) + 1},`);
    const real = importSvgPage(page);
    box.append(real);
    const groups = real.querySelectorAll("g").length;
    patchSvgPage(real, readSvgPage(renamed, real));
    after.real = { equal: text(real) === text(importSvgPage(renamed)), groups: groups > 100 };
    // A page that cannot be read changes nothing.
    const before = text(real);
    try {
      // A repeated attribute, which only the parser sees.
      patchSvgPage(real, readSvgPage(renamed.replace("</svg>", '<g a="1" a="2"/></svg>'), real));
      after.broken = "patched";
    } catch (error) {
      after.broken = text(real) === before ? "kept" : "changed";
    }
    return after;
  }, { shownDrawing, nextDrawing, against });
}

// Drawings in turn, named as the engine names them (a group whose content
// changes gets a new name): X moves out of its group into a new one, Y
// moves within a renamed group, then X is drawn twice and one glyph's
// outline changes under its old name, then a text the cut cannot follow.
const drawingSteps = [
  `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100" width="100" height="100">
<defs class="glyph"><path id="g1" d="M0 0h1v1z"/><path id="g2" d="M0 0h2"/></defs>
<g data-tid="pA"><g transform="translate(1,1)" data-tid="pX"><g data-tid="gX"><use href="#g1"/></g></g>
<g transform="translate(5,5)" data-tid="pY"><g data-tid="gY"><path d="M0 0h2"/></g></g></g></svg>`,
  `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100" width="100" height="100">
<defs class="glyph"><path id="g1" d="M0 0h1v1z"/><path id="g2" d="M0 0h2"/></defs>
<g data-tid="pA2"><g transform="translate(6,6)" data-tid="pY"><g data-tid="gY"><path d="M0 0h2"/></g></g></g>
<g data-tid="pB"><rect width="1" height="1"/><g transform="translate(1,1)" data-tid="pX"><g data-tid="gX"><use href="#g1"/></g></g></g></svg>`,
  `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100" width="100" height="100">
<defs class="glyph"><path id="g1" d="M0 0h1v1z"/><path id="g2" d="M0 0h3"/></defs>
<g data-tid="pA2"><g transform="translate(6,6)" data-tid="pY"><g data-tid="gY"><path d="M0 0h2"/></g></g></g>
<g data-tid="pB2"><rect width="1" height="1"/><g transform="translate(1,1)" data-tid="pX"><g data-tid="gX"><use href="#g1"/></g></g>
<g transform="translate(9,9)" data-tid="pX"><g data-tid="gX"><use href="#g1"/></g></g></g></svg>`,
  `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100" width="100" height="100"><!-- drawn again -->
<defs class="glyph"><path id="g1" d="M0 0h1v1z"/><path id="g2" d="M0 0h3"/></defs>
<g data-tid="pA2" data-qv-kept="whole"><g transform="translate(6,6)" data-tid="pY"><g data-tid="gY"><path d="M0 0h2"/></g></g></g></svg>`,
];

test("a drawing read against the shown one reads only what changed and patches in like a fresh one", async () => {
  await withPage({}, async (tab) => {
    const seen = await tab.evaluate((steps) => {
      const { adoptSvgPage, importSvgPage, patchSvgPage, readSvgPage } = window.__page.preview;
      const text = (node) =>
        node.nodeType !== Node.ELEMENT_NODE
          ? node.nodeValue
          : `<${node.localName} ${[...node.attributes].map((a) => `${a.name}=${a.value}`).sort().join(" ")}>` +
            `${[...node.childNodes].map(text).join("")}</${node.localName}>`;
      const svg = importSvgPage(steps[0]);
      document.body.append(svg);
      const nodes = () => ({ y: svg.querySelector("[data-tid='pY']"), g1: svg.querySelector("#g1"), g2: svg.querySelector("#g2") });
      const out = [];
      for (const step of steps.slice(1)) {
        const before = nodes();
        const read = readSvgPage(step, svg);
        // What the parse saw of each glyph: nothing of one cut whole.
        const outlines = ["#g1", "#g2"].map((id) => read.querySelector(id)?.getAttribute("d") ?? "cut").join(" ");
        let adopted;
        try {
          adoptSvgPage(read);
          adopted = "adopted";
        } catch {
          adopted = "refused";
        }
        patchSvgPage(svg, read);
        const now = nodes();
        out.push({
          equal: text(svg) === text(importSvgPage(step)),
          adopted,
          outlines,
          kept: Object.keys(now).filter((name) => now[name] && now[name] === before[name]).join(" "),
        });
      }
      return out;
    }, drawingSteps);
    assert.deepEqual(seen, [
      // The first read against an imported page knows no glyph texts yet.
      { equal: true, adopted: "refused", outlines: "M0 0h1v1z M0 0h2", kept: "y g1 g2" },
      { equal: true, adopted: "refused", outlines: "cut M0 0h3", kept: "y g1 g2" },
      { equal: true, adopted: "adopted", outlines: "M0 0h1v1z M0 0h3", kept: "y g1 g2" },
    ]);
  });
});

// A drawing whose text differs from the shown one's only inside tags.
const sameShape = `<svg xmlns="http://www.w3.org/2000/svg" xmlns:h5="http://www.w3.org/1999/xhtml" xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 100 100" width="100" height="100">
<style>svg { fill: none }</style><defs class="glyph"><path id="g1" d="M0 0h1v1z"/></defs>
<g data-tid="pA" transform="translate(1,1)"><g data-tid="gA"><use href="#g1"/><use xlink:href="#g1"/><g transform="scale(2)"><foreignObject x="0"><h5:div>Qty</h5:div></foreignObject></g></g></g>
<g data-tid="pB" transform="translate(5,5)"><path d="M0 0h2"/></g></svg>`;
const renamedAndMoved = (svg, n) =>
  svg.replace(/data-tid="([^"]*)"/g, `data-tid="$1-${n}"`).replace(/translate\(([-0-9.]+),/g, (all, x) => `translate(${Number(x) + n},`);
// Each: the next drawing, the one a fresh import is compared with when the
// two differ (what the scrub leaves), whether it is written in place, and
// whether the page's size changed; `error` when it cannot be read.
const inPlaceCases = [
  { name: "every group renamed and moved", next: renamedAndMoved(sameShape, 1), inPlace: true },
  { name: "the same again, against the drawing written in place", next: renamedAndMoved(sameShape, 2), inPlace: true, from: renamedAndMoved(sameShape, 1) },
  {
    name: "an attribute taken off and one added",
    next: sameShape.replace(' transform="translate(5,5)"', "").replace('<path d="M0 0h2"/>', '<path d="M0 0h2" fill="#000"/>'),
    inPlace: true,
  },
  { name: "a glyph outline changed under its name", next: sameShape.replace("M0 0h1v1z", "M0 0h4v4z"), inPlace: true },
  { name: "the page resized", next: sameShape.replace('width="100"', 'width="120"'), inPlace: true, resized: true },
  { name: "a change inside what the scrub takes out", next: sameShape.replace('<foreignObject x="0">', '<foreignObject x="3">'), inPlace: true },
  {
    name: "a handler and a link that runs something",
    next: sameShape.replace('data-tid="pA"', `data-tid="pA" onclick="window.__ran = 'click'"`).replace('<use href="#g1"/>', `<use href="javascript:window.__ran = 'link'"/>`),
    scrubbed: sameShape.replace('<use href="#g1"/>', "<use/>"),
    inPlace: true,
  },
  // A group whose content changes is renamed, as the engine names it.
  { name: "a text changed", next: sameShape.replace("Qty", "Qté").replace(/"([pg])A"/g, '"$1A2"'), inPlace: false },
  { name: "an entity in a changed value", next: sameShape.replace('data-tid="pB"', 'data-tid="p&amp;B"'), inPlace: false },
  { name: "a prefixed attribute changed", next: sameShape.replace('xlink:href="#g1"', 'xlink:href="#g2"').replace(/"([pg])A"/g, '"$1A2"'), inPlace: false },
  { name: "a namespace declared below the root", next: sameShape.replace('<g data-tid="pB"', '<g xmlns="http://www.w3.org/2000/svg" data-tid="pB"'), inPlace: false },
  { name: "a repeated attribute", next: sameShape.replace('data-tid="pB"', 'data-tid="pB" a="1" a="2"'), error: true },
  { name: "the page's copy changed behind its text", next: renamedAndMoved(sameShape, 1), inPlace: false, tampered: true },
];

test("a drawing that differs only inside tags is written into the shown one in place, like a fresh import", async () => {
  await withPage({}, async (tab) => {
    const seen = await tab.evaluate(({ cases, sameShape }) => {
      const { importSvgPage, patchSvgPage, readSvgPage } = window.__page.preview;
      const text = (node) =>
        node.nodeType !== Node.ELEMENT_NODE
          ? node.nodeValue
          : `<${node.localName} ${[...node.attributes].map((a) => `${a.name}=${a.value}`).sort().join(" ")}>` +
            `${[...node.childNodes].map(text).join("")}</${node.localName}>`;
      return cases.map((c) => {
        const svg = importSvgPage(sameShape);
        document.body.append(svg);
        if (c.from) patchSvgPage(svg, readSvgPage(c.from, svg));
        if (c.tampered) svg.querySelector("[data-tid='pB'] path").remove();
        const nodes = [...svg.querySelectorAll("*")];
        const before = text(svg);
        const out = { name: c.name };
        try {
          const read = readSvgPage(c.next, svg);
          out.inPlace = !(read instanceof Element);
          out.resized = patchSvgPage(svg, read);
          out.equal = text(svg) === text(importSvgPage(c.scrubbed ?? c.next));
          // Written in place, every element shown stays the same node.
          if (out.inPlace) out.kept = nodes.every((node) => svg.contains(node)) && svg.querySelectorAll("*").length === nodes.length;
        } catch {
          out.error = text(svg) === before ? "kept" : "changed";
        }
        svg.remove();
        return out;
      });
    }, { cases: inPlaceCases, sameShape });
    assert.deepEqual(seen, inPlaceCases.map((c) => (c.error
      ? { name: c.name, error: "kept" }
      : { name: c.name, inPlace: c.inPlace, resized: c.resized ?? false, equal: true, ...(c.inPlace ? { kept: true } : {}) })));
    assert.equal(await tab.evaluate(() => window.__ran), undefined);
  });
});

test("a glyph outline written in place is not cut against its old text later", async () => {
  await withPage({}, async (tab) => {
    const seen = await tab.evaluate((sameShape) => {
      const { importSvgPage, patchSvgPage, readSvgPage } = window.__page.preview;
      const text = (node) =>
        node.nodeType !== Node.ELEMENT_NODE
          ? node.nodeValue
          : `<${node.localName} ${[...node.attributes].map((a) => `${a.name}=${a.value}`).sort().join(" ")}>` +
            `${[...node.childNodes].map(text).join("")}</${node.localName}>`;
      const grown = (svg) => svg.replace("</svg>", '<g data-tid="pC"><path d="M0 0h9"/></g></svg>');
      // Read with a cut first (the glyph texts become known), then the
      // outline changes in place, then the old outline comes back in a
      // drawing that has to be cut again.
      const steps = [grown(sameShape), grown(sameShape).replace("M0 0h1v1z", "M0 0h4v4z"), grown(grown(sameShape))];
      const svg = importSvgPage(sameShape);
      document.body.append(svg);
      return steps.map((step) => {
        const read = readSvgPage(step, svg);
        patchSvgPage(svg, read);
        return { inPlace: !(read instanceof Element), equal: text(svg) === text(importSvgPage(step)) };
      });
    }, sameShape);
    assert.deepEqual(seen, [{ inPlace: false, equal: true }, { inPlace: true, equal: true }, { inPlace: false, equal: true }]);
  });
});

test("the panel shows the pages it got, the full count, the size and the findings", async () => {
  await withPage({}, async (tab) => {
    const seen = await tab.evaluate(() => {
      const box = document.createElement("div");
      document.body.append(box);
      const page = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect width="5" height="5"/></svg>';
      const blocks = [{ id: "p", kind: "party", props: { labels: { heading: "Supplier" } } }];
      window.__page.preview.renderPreviewPanel(
        box,
        { svg_pages: [page, "<svg oops"], page_count: 3, page_w_pt: 595.28, page_h_pt: 841.89, warnings: [{ code: "overflow", block_id: "p" }] },
        blocks,
        "rtl",
        "Invoice INV-7.",
      );
      const group = box.querySelector(".preview-pages");
      const alt = document.getElementById(group.getAttribute("aria-describedby"));
      return {
        dir: group.dir,
        label: group.getAttribute("aria-label"),
        alt: alt?.className + ":" + alt?.textContent,
        pages: [...group.querySelectorAll(".preview-page")].map((p) => p.getAttribute("aria-label") + "|" + p.getAttribute("role")),
        broken: group.querySelectorAll(".preview-page")[1].textContent.startsWith("Could not render preview: "),
        meta: box.querySelector(".preview-meta").textContent,
        warnings: [...box.querySelectorAll("ul.warnings li")].map((li) => li.textContent),
      };
    });
    assert.deepEqual(seen.pages, ["Page 1 of 2|img", "Page 2 of 2|img"]);
    assert.equal(seen.dir, "rtl");
    assert.equal(seen.label, "Preview of the document");
    assert.equal(seen.alt, "sr-only:Invoice INV-7.");
    assert.ok(seen.broken);
    assert.equal(seen.meta, "3 pages, 595 x 842 pt");
    assert.deepEqual(seen.warnings, [
      "Part of the Supplier details is cut off: the box is too short. In the layout editor, drag the box's bottom edge down or make the text smaller.",
    ]);
    const empty = await tab.evaluate(() => {
      const box = document.createElement("div");
      window.__page.preview.renderPreviewPanel(box, { svg_pages: [], page_count: 0, page_w_pt: 0, page_h_pt: 0, warnings: [] }, [], "ltr");
      return [box.querySelector(".preview-pages").textContent, box.querySelector(".preview-pages").dir, box.querySelectorAll(".sr-only").length];
    });
    assert.deepEqual(empty, ["No pages rendered.", "ltr", 0]);
    const one = await tab.evaluate(() => {
      const box = document.createElement("div");
      const page = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"></svg>';
      window.__page.preview.renderPreviewPanel(box, { svg_pages: [page], page_count: 1, page_w_pt: 612, page_h_pt: 792, warnings: [] }, [], "ltr");
      return box.querySelector(".preview-meta").textContent;
    });
    assert.equal(one, "1 page, 612 x 792 pt");
  });
});

test("the second-language card offers one field per slot in the second language", async () => {
  await withPage({}, async (tab) => {
    const seen = await tab.evaluate(() => {
      const { secondTextsCard } = window.__page.secondlang;
      const layout = {
        label_lang: "en", second_lang: "ar",
        blocks: [
          { id: "t", kind: "title" }, { id: "c1", kind: "custom", props: { text: "Ref {{ doc_number }}" } },
          { id: "n", kind: "notes" }, { id: "pn", kind: "payment_note" },
        ],
      };
      const made = secondTextsCard(layout, { c1: "مرجع", title: 5 }, { title: "Invoice", notes: "Thanks" });
      const fields = made.inputs.map((i) => ({
        tag: i.tagName, label: i.closest("label").querySelector("span").textContent, value: i.value,
        dir: i.dir, lang: i.lang, placeholder: i.placeholder,
      }));
      made.inputs[2].value = "شكرًا";
      return {
        title: made.card.querySelector(".card-title").textContent,
        fields,
        read: made.read(),
        none: secondTextsCard({ label_lang: "fr", second_lang: "fr", blocks: [] }, {}, {}) === undefined,
      };
    });
    assert.equal(seen.title, "Second language: العربية");
    assert.deepEqual(seen.fields.map((f) => [f.tag, f.label, f.value, f.placeholder]), [
      ["INPUT", "Title", "", "Invoice"],
      ["TEXTAREA", "Text block: Ref [Document number]", "مرجع", "Ref [Document number]"],
      ["TEXTAREA", "Notes", "", "Thanks"],
      ["TEXTAREA", "Payment note", "", ""],
    ]);
    assert.ok(seen.fields.every((f) => f.dir === "rtl" && f.lang === "ar"));
    assert.deepEqual(seen.read, { title: "", c1: "مرجع", notes: "شكرًا", payment_note: "" });
    assert.ok(seen.none);
  });
});

// In the dark scheme the page's black text stood on the dark card, at
// 1.22:1. The page is paper in both schemes, in the layout editor and in a
// preview, and every run of its text reads at least 4.5:1 on it.
const engineDrawing = JSON.parse(readFileSync(new URL("../fixtures/types.json", import.meta.url), "utf8"))
  .answers.find((a) => a.cmd === "render_preview" && a.result?.svg_pages?.length).result;

// The lowest contrast of a text of the pages in `selector` on the colour
// behind it, and how many texts were measured.
function lowestTextContrast(tab, selector) {
  return tab.evaluate((pages) => {
    const rgb = (text) => (text.match(/[\d.]+/g) ?? []).map(Number);
    const luminance = ([r, g, b]) => {
      const channel = (c) => {
        const v = c / 255;
        return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
      };
      return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
    };
    const behind = (element) => {
      for (let at = element; at; at = at.parentElement) {
        const colour = rgb(getComputedStyle(at).backgroundColor);
        if (colour.length === 3 || colour[3] > 0) return colour;
      }
      return [255, 255, 255];
    };
    let lowest = Infinity;
    let measured = 0;
    for (const page of document.querySelectorAll(pages)) {
      const paper = luminance(behind(page));
      for (const text of page.querySelectorAll(".typst-text, text")) {
        const fill = getComputedStyle(text).fill;
        if (!fill.startsWith("rgb")) continue;
        const [hi, lo] = [luminance(rgb(fill)), paper].sort((a, b) => b - a);
        lowest = Math.min(lowest, (hi + 0.05) / (lo + 0.05));
        measured += 1;
      }
    }
    return { lowest, measured };
  }, selector);
}

for (const colorScheme of ["light", "dark"]) {
  test(`${colorScheme}: the document page is paper, its text at least 4.5:1 on it, in the editor and a preview`, async () => {
    await withPage({ colorScheme, setup: { fixtures: ["types"] } }, async (tab) => {
      await tab.waitForFunction(() => performance.getEntriesByName("qv-first-route").length > 0);
      await tab.evaluate(() => { location.hash = "#/type/7a1e0c55-4b1d-4e2a-9c3b-2d5f6e7a8b90"; });
      await tab.waitForSelector(".editor-page svg");
      await idle(tab);
      const editor = await lowestTextContrast(tab, ".editor-page");
      assert.ok(editor.measured > 10, `texts measured in the editor: ${editor.measured}`);
      assert.ok(editor.lowest >= 4.5, `editor: ${editor.lowest.toFixed(2)}:1`);

      await tab.evaluate((answer) => {
        const box = document.createElement("div");
        box.className = "card";
        document.querySelector("#view").append(box);
        window.__page.preview.renderPreviewPanel(box, answer, [], "ltr");
      }, engineDrawing);
      const preview = await lowestTextContrast(tab, ".preview-page");
      assert.ok(preview.measured > 10, `texts measured in the preview: ${preview.measured}`);
      assert.ok(preview.lowest >= 4.5, `preview: ${preview.lowest.toFixed(2)}:1`);
    });
  });
}
