// The layout editor's figures, each beside its goal or baseline from the same
// run, in chromium with the fake bridge and the types fixture:
// - the pointermove handler's cost during a drag (goal 2 ms per event), and
//   whether it forced a layout;
// - a burst of 20 arrow nudges: the previews asked (goal 1) and the saves
//   sent in order (goal 20), against the fake back end and then the real one
//   (bench/page/back_end.mjs: the fixture's set-up run through the commands,
//   each save stored and the preview typeset by the engine);
// - the canvas redraw of a page with 40 blocks (goal 16 ms, one frame), the
//   handles after a change that moves every block, and the same with a new
//   drawing to read and show (goal the same): one where a block moved, as
//   the engine draws it (the block's group keeps its name, the groups
//   around it are renamed), and one where every group moved and was
//   renamed, the most a new drawing of the page can change;
// - the memory of a full 100-step undo history, against 100 copies of the
//   layout as JSON text.
// The figures other than the burst are the page's own work over drawings and
// answers the benchmark hands it, so they are taken against the fake alone.
//
//   node bench/page/types_bench.mjs [--back-end fake|real|both] [--qv-invoke PATH]

import { readFile } from "node:fs/promises";

import { launchBrowser, openHarness } from "../../web/test/harness/page.js";
import { replaySetup, servedSide, sidesAsked, startBackEnd } from "./back_end.mjs";

const typeId = "7a1e0c55-4b1d-4e2a-9c3b-2d5f6e7a8b90";
const ratio = (value, base) => (base > 0 ? (value / base).toFixed(3) : "n/a");

// The engine's drawing with one block moved by `by` pt: its group's own
// transform changes, and every group around it gets a new name, as the
// digests of what they draw change.
function movedBlock(svg, by) {
  const tags = /<(\/?)g\b((?:[^>"]|"[^"]*")*)>/g;
  const open = [];
  let m;
  while ((m = tags.exec(svg)) !== null) {
    if (m[1]) {
      open.pop();
      continue;
    }
    const tid = /data-tid="([^"]*)"/.exec(m[2])?.[1];
    const move = /transform="translate\(([-0-9.]+),([-0-9.]+)\)"/.exec(m[2]);
    if (tid && move && open.filter((o) => o.tid).length >= 4) {
      const around = open.filter((o) => o.tid).map((o) => o.tid);
      const moved = m[0].replace(move[0], `transform="translate(${Number(move[1]) + by},${move[2]})"`);
      let out = svg.slice(0, m.index) + moved + svg.slice(m.index + m[0].length);
      for (const name of around) out = out.split(`data-tid="${name}"`).join(`data-tid="${name}-${by}"`);
      return out;
    }
    if (!m[2].endsWith("/")) open.push({ tid });
  }
  throw new Error("the drawing has no block to move");
}

// The drawing with every group moved by `by` pt and renamed.
const allMoved = (svg, by) =>
  svg
    .replace(/data-tid="([^"]*)"/g, (all, name) => `data-tid="${name}-${by}"`)
    .replace(/transform="translate\(([-0-9.]+),/g, (all, x) => `transform="translate(${Number(x) + by / 100},`);

// A burst of 20 arrow nudges of block b13 (its handle at `box`), once the
// screen is quiet: the previews asked and the saves sent, in their order.
async function nudgeBurst(tab, box) {
  const calls = () => tab.evaluate(() => (window.__fake ?? window.__channel).calls);
  await tab.waitForTimeout(400);
  await tab.evaluate(() => (window.__fake ?? window.__channel).calls.splice(0));
  await tab.mouse.click(box.x + 40, box.y + box.height / 2);
  for (let i = 0; i < 20; i += 1) await tab.keyboard.press("ArrowRight");
  await tab.waitForFunction(() => (window.__fake ?? window.__channel).calls.filter((c) => c.name === "save_type").length >= 20, null, { timeout: 60000 });
  // Quiet: no call for 600 ms.
  for (let seen = -1, now = (await calls()).length; seen !== now; seen = now, now = (await calls()).length) await tab.waitForTimeout(600);
  const made = await calls();
  const xs = made.filter((c) => c.name === "save_type").map((c) => c.args.docType.layout.blocks.find((b) => b.id === "b13").x);
  // A save sends the layout of its moment, so saves that waited for an
  // earlier answer may carry the same place: in order means never back,
  // ending where the last nudge put the block.
  const ordered = xs.every((x, i) => i === 0 || x >= xs[i - 1]) && xs.at(-1) === xs[0] + 19;
  return { previews: made.filter((c) => c.name === "render_preview").length, saves: xs.length, ordered };
}

function printBurst(side, burst) {
  console.log(`20 arrow nudges, ${side} back end: ${burst.previews} previews; goal 1; ratio ${ratio(burst.previews, 1)}`);
  console.log(`20 arrow nudges, ${side} back end: ${burst.saves} saves${burst.ordered ? " in order" : " OUT OF ORDER"}; goal 20; ratio ${ratio(burst.saves, 20)}`);
}

// The burst against the real back end: the types fixture's profile and
// type, made through the commands.
async function realBurst() {
  const fixture = JSON.parse(await readFile(new URL("../../web/test/fixtures/types.json", import.meta.url), "utf8"));
  const backEnd = await startBackEnd();
  await replaySetup(backEnd, fixture);
  const served = await servedSide("real", { backEnd });
  const browser = await launchBrowser();
  try {
    const context = await browser.newContext({ viewport: { width: 1200, height: 900 } });
    const tab = await context.newPage();
    await served.prepare(tab);
    await tab.goto(served.url);
    await tab.waitForFunction(() => performance.getEntriesByName("qv-first-route").length > 0);
    await tab.evaluate((id) => { location.hash = `#/type/${id}`; }, typeId);
    await tab.waitForSelector(".block-handle[data-block-id='b13']");
    const handle = tab.locator(".block-handle[data-block-id='b13']");
    await handle.scrollIntoViewIfNeeded();
    printBurst("real", await nudgeBurst(tab, await handle.boundingBox()));
  } finally {
    await browser.close();
    await served.close();
    await backEnd.close();
  }
}

const sides = sidesAsked();
const harness = await openHarness();
try {
  const { tab, context } = await harness.newPage({ viewport: { width: 1200, height: 900 } });
  await tab.evaluate((id) => { location.hash = `#/type/${id}`; }, typeId);
  await tab.waitForSelector(".block-handle[data-block-id='b13']");
  const handle = tab.locator(".block-handle[data-block-id='b13']");
  await handle.scrollIntoViewIfNeeded();
  const box = await handle.boundingBox();

  // Pointer moves: a real press, then timed moves dispatched in the page.
  await tab.mouse.move(box.x + 40, box.y + box.height / 2);
  await tab.mouse.down();
  const moves = await tab.evaluate(async ({ x, y }) => {
    const h = document.querySelector(".block-handle[data-block-id='b13']");
    let forced = 0;
    const original = Element.prototype.getBoundingClientRect;
    Element.prototype.getBoundingClientRect = function patched() {
      forced += 1;
      return original.call(this);
    };
    const count = 400;
    const start = performance.now();
    for (let i = 0; i < count; i += 1) {
      h.dispatchEvent(new PointerEvent("pointermove", { bubbles: true, pointerId: 1, clientX: x + (i % 50), clientY: y + (i % 30) }));
    }
    const perEvent = (performance.now() - start) / count;
    Element.prototype.getBoundingClientRect = original;
    return { perEvent, forced };
  }, { x: box.x + 40, y: box.y + box.height / 2 });
  await tab.mouse.up();
  console.log(`pointermove during a drag: ${moves.perEvent.toFixed(4)} ms per event; goal 2 ms; ratio ${ratio(moves.perEvent, 2)}; layout reads ${moves.forced}`);

  // A burst of 20 nudges.
  if (sides.includes("fake")) printBurst("fake", await nudgeBurst(tab, box));

  // The redraw of a page with 40 blocks, on a screen of its own.
  const { svg_pages: [drawing] } = await tab.evaluate((id) => window.__page.client.renderPreview({ typeId: id, documentId: null, layoutOverride: null, pages: "first" }), typeId);
  const oneMoved = [];
  const everyMoved = [];
  for (let i = 1; i <= 32; i += 1) {
    oneMoved.push(movedBlock(drawing, i));
    everyMoved.push(allMoved(drawing, i));
  }
  const redraw = await tab.evaluate(async ({ id, oneMoved, everyMoved }) => {
    const f = window.__fake;
    const type = await window.__page.client.getType({ id });
    const preview = await window.__page.client.renderPreview({ typeId: id, documentId: null, layoutOverride: null, pages: "first" });
    const blocks = [];
    const rects = [];
    for (let i = 0; i < 40; i += 1) {
      const x = 36 + (i % 5) * 100;
      const y = 40 + Math.floor(i / 5) * 90;
      blocks.push({ id: `k${i}`, kind: "custom", x, y, w: 90, h: 80, z: 10 + i, repeat: "first", props: { text: `Box ${i}` } });
      rects.push({ block_id: `k${i}`, page: 1, x, y, w: 90, h: 80 });
    }
    f.answer("get_type", { ...type, layout: { ...type.layout, blocks } });
    f.answer("render_preview", { ...preview, block_rects: rects });
    const box = document.createElement("div");
    document.getElementById("view").after(box);
    const made = await window.__page.typescreen.drawTypeScreen(box, id, () => {});
    const median = (times) => [...times].sort((a, b) => a - b)[Math.floor(times.length / 2)];
    const times = [];
    for (let i = 0; i < 15; i += 1) {
      const start = performance.now();
      made.editor.redraw();
      document.body.getBoundingClientRect();
      times.push(performance.now() - start);
    }
    // Answers after a change, each moving every block by 1 pt, timed from the
    // answer's call to the page laid out again: with the same drawing (the
    // handles alone), and with a new drawing to read and show as well.
    const changes = async (drawings, from) => {
      const out = [];
      for (let i = from; i < from + 15; i += 1) {
        f.answer("render_preview", {
          ...preview,
          svg_pages: drawings ? [drawings[i - from + 1]] : preview.svg_pages,
          block_rects: rects.map((r) => ({ ...r, x: r.x + i, y: r.y + i })),
        });
        const start = performance.now();
        await made.editor.refreshPreview();
        document.body.getBoundingClientRect();
        out.push(performance.now() - start);
      }
      return median(out);
    };
    const moved = await changes(null, 1);
    const drawn = await changes(oneMoved, 20);
    const redrawn = await changes(everyMoved, 40);
    window.__redraw = {
      answer(svg, i) {
        f.answer("render_preview", {
          ...preview,
          svg_pages: svg ? [svg] : preview.svg_pages,
          block_rects: rects.map((r) => ({ ...r, x: r.x + i, y: r.y + i })),
        });
      },
      async change() {
        await made.editor.refreshPreview();
        await this.frame();
      },
      // Ends after the next frame has been drawn: a task queued from a frame
      // callback runs once that frame's style, layout and paint are done.
      frame: () => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0))),
    };
    return { median: median(times), moved, drawn, redrawn, handles: box.querySelectorAll(".block-handle").length };
  }, { id: typeId, oneMoved, everyMoved });
  console.log(`canvas redraw with ${redraw.handles} blocks (median of 15): ${redraw.median.toFixed(2)} ms; goal 16 ms; ratio ${ratio(redraw.median, 16)}`);
  console.log(`handles after a change, all ${redraw.handles} moved (median of 15): ${redraw.moved.toFixed(2)} ms; goal 16 ms; ` +
    `ratio ${ratio(redraw.moved, 16)}`);
  console.log(`a new drawing with one block moved read and shown, all ${redraw.handles} handles moved (median of 15): ` +
    `${redraw.drawn.toFixed(2)} ms; goal 16 ms; ratio ${ratio(redraw.drawn, 16)}`);
  console.log(`a new drawing with every group moved read and shown, all ${redraw.handles} handles moved (median of 15): ` +
    `${redraw.redrawn.toFixed(2)} ms; goal 16 ms; ratio ${ratio(redraw.redrawn, 16)}`);

  // The same changes in the page's main-thread CPU time up to the next frame
  // drawn (its paint included), which other work on a loaded machine does
  // not stretch as it stretches the time on the clock. Each change is its
  // own call into the page; the cost of a call that waits for a frame and
  // changes nothing is measured alike and taken off.
  const cdp = await context.newCDPSession(tab);
  await cdp.send("Performance.enable", { timeDomain: "threadTicks" });
  const threadMs = async () => (await cdp.send("Performance.getMetrics")).metrics.find((m) => m.name === "ThreadTime").value * 1000;
  const median = (times) => [...times].sort((a, b) => a - b)[Math.floor(times.length / 2)];
  const cpuOf = async (drawings, from) => {
    const out = [];
    for (let i = from; i < from + 15; i += 1) {
      await tab.evaluate(({ svg, i }) => window.__redraw.answer(svg, i), { svg: drawings ? drawings[i - from + 16] : null, i });
      const start = await threadMs();
      if (drawings === undefined) await tab.evaluate(() => window.__redraw.frame());
      else await tab.evaluate(() => window.__redraw.change());
      out.push((await threadMs()) - start);
    }
    return median(out);
  };
  const idleCall = await cpuOf(undefined, 60);
  const cpu = {
    moved: (await cpuOf(null, 80)) - idleCall,
    drawn: (await cpuOf(oneMoved, 100)) - idleCall,
    redrawn: (await cpuOf(everyMoved, 120)) - idleCall,
  };
  console.log(`main-thread CPU time of a call into the page that waits for a frame (median of 15, taken off below): ${idleCall.toFixed(2)} ms`);
  console.log(`handles after a change, CPU time to the next frame (median of 15): ${cpu.moved.toFixed(2)} ms; goal 16 ms; ratio ${ratio(cpu.moved, 16)}`);
  console.log(`a new drawing with one block moved, CPU time to the next frame (median of 15): ${cpu.drawn.toFixed(2)} ms; goal 16 ms; ratio ${ratio(cpu.drawn, 16)}`);
  console.log(`a new drawing with every group moved, CPU time to the next frame (median of 15): ${cpu.redrawn.toFixed(2)} ms; goal 16 ms; ratio ${ratio(cpu.redrawn, 16)}`);

  // The memory of 100 recorded steps.
  const heap = async () => {
    await cdp.send("HeapProfiler.collectGarbage");
    return (await cdp.send("Runtime.getHeapUsage")).usedSize;
  };
  await tab.evaluate(() => { window.__fake.reset("save_type"); window.__fake.answer("save_type", null); });
  const before = await heap();
  const steps = await tab.evaluate(async (id) => {
    const box = document.createElement("div");
    document.body.append(box);
    const made = await window.__page.typescreen.drawTypeScreen(box, id, () => {});
    window.__kept = made;
    let layout = made.working().layout;
    for (let i = 0; i < 100; i += 1) {
      layout = { ...layout, blocks: layout.blocks.map((b, at) => (at === 0 ? { ...b, x: b.x + 1 } : { ...b })) };
      made.editor.commitLayoutChange(layout);
    }
    return { past: made.editor.history.past.length, bytes: JSON.stringify(made.working().layout).length };
  }, typeId);
  const grown = (await heap()) - before;
  const baseline = steps.bytes * steps.past;
  console.log(`undo history of ${steps.past} steps: ${grown} bytes of heap; baseline ${baseline} bytes (${steps.past} layouts as JSON); ratio ${ratio(grown, baseline)}`);
  await context.close();
} finally {
  await harness.close();
}
if (sides.includes("real")) await realBurst();
