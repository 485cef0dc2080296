// Focus, ARIA links, the autosave line and the style sheet's answers to the
// system's colour scheme and motion preference, in chromium.

import assert from "node:assert/strict";
import { test } from "node:test";

import { screenTests } from "../harness/screen-tests.js";

const { withPage } = screenTests();

test("focusScreen takes the first laid-out field on form routes, else the heading", async () => {
  await withPage({}, async (tab) => {
    const focused = await tab.evaluate(() => {
      const { focusScreen } = window.__page.a11y;
      const view = document.createElement("div");
      const h2 = document.createElement("h2");
      h2.textContent = "Profile";
      const hidden = document.createElement("input");
      hidden.style.display = "none";
      const field = document.createElement("input");
      field.id = "first";
      view.append(h2, hidden, field);
      document.getElementById("content").append(view);
      const steps = [];
      focusScreen(view, "profile");
      steps.push(document.activeElement.id);
      document.activeElement.blur();
      focusScreen(view, "records");
      steps.push(document.activeElement.tagName, h2.tabIndex);
      field.disabled = true;
      document.activeElement.blur();
      focusScreen(view, "document");
      steps.push(document.activeElement.tagName);
      // Focus already inside the view stays where it is.
      field.disabled = false;
      field.focus();
      focusScreen(view, "records");
      steps.push(document.activeElement.id);
      return steps;
    });
    assert.deepEqual(focused, ["first", "H2", -1, "H2", "first"]);
  });
});

test("field hints and invalid marks keep the field's other ARIA links", async () => {
  await withPage({}, async (tab) => {
    const links = await tab.evaluate(() => {
      const { widgets, a11y } = window.__page;
      const label = document.createElement("label");
      const span = document.createElement("span");
      span.textContent = "Name";
      const input = document.createElement("input");
      input.setAttribute("aria-describedby", "other");
      label.append(span, input);
      document.getElementById("content").append(label);
      const hint = widgets.addFieldHint(input, "As printed");
      const message = document.createElement("p");
      const out = [input.getAttribute("aria-labelledby") === span.id, span.id.startsWith("field-label-"),
        input.getAttribute("aria-describedby") === `other ${hint.id}`, input.nextElementSibling === hint];
      a11y.markInvalid(input, message, true);
      out.push(input.getAttribute("aria-invalid"), input.getAttribute("aria-describedby") === `other ${hint.id} ${message.id}`);
      a11y.markInvalid(input, message, false);
      out.push(input.hasAttribute("aria-invalid"), input.getAttribute("aria-describedby") === `other ${hint.id}`);
      const lone = document.createElement("input");
      a11y.markInvalid(lone, message, true);
      a11y.markInvalid(lone, message, false);
      out.push(lone.hasAttribute("aria-describedby"));
      return out;
    });
    assert.deepEqual(links, [true, true, true, true, "true", true, false, true, false]);
  });
});

test("the autosave line tells the time in the web view's locale, not the page's language", async () => {
  await withPage({ setup: { answer: { system_locale: "fr" } } }, async (tab) => {
    const texts = await tab.evaluate(() => {
      const slot = window.__page.widgets.createAutosaveSlot("Start");
      const box = slot.element.firstElementChild;
      const out = [box.textContent, box.className];
      slot.saved(new Date(2026, 0, 1, 15, 7));
      out.push(box.textContent, box.className);
      slot.failed("Impossible.", "Réessayez.");
      out.push(box.textContent, box.className);
      return out;
    });
    // Chromium's locale data puts a plain or a narrow space before PM.
    assert.match(texts[2], /^Enregistré à 3:07\sPM$/u);
    texts[2] = "saved";
    assert.deepEqual(texts, [
      "Start", "status-box status-info", "saved", "status-box status-ok",
      "Impossible. Réessayez.", "status-box status-error",
    ]);
  });
});

test("the sheet follows the colour scheme live and honours reduced motion", async () => {
  await withPage({}, async (tab) => {
    const background = () => tab.evaluate(() => getComputedStyle(document.documentElement).backgroundColor);
    assert.equal(await background(), "rgb(245, 248, 255)");
    await tab.emulateMedia({ colorScheme: "dark" });
    assert.equal(await background(), "rgb(18, 20, 28)");
    const busy = () => tab.evaluate(() => {
      const b = document.createElement("button");
      b.className = "is-busy";
      document.getElementById("content").append(b);
      return getComputedStyle(b, "::after").animationName;
    });
    assert.equal(await busy(), "busy-spin");
    await tab.emulateMedia({ reducedMotion: "reduce" });
    assert.equal(await busy(), "none");
    // Keyboard focus draws the ring 2 outside the element.
    await tab.evaluate(() => document.querySelector("#content button.is-busy").focus());
    await tab.keyboard.press("Shift+Tab");
    await tab.keyboard.press("Tab");
    const ring = await tab.evaluate(() => {
      const s = getComputedStyle(document.activeElement);
      return [document.activeElement.className, s.outlineStyle, s.outlineWidth, s.outlineOffset];
    });
    assert.deepEqual(ring, ["is-busy", "solid", "2px", "2px"]);
  });
});

test("ok messages vanish at the next click on a control; info and error stay", async () => {
  await withPage({}, async (tab) => {
    const kept = await tab.evaluate(() => {
      const { widgets } = window.__page;
      const content = document.getElementById("content");
      const boxes = ["Saved.", "Saving…", "Could not save: disk full"].map((text) => {
        const p = document.createElement("p");
        content.append(p);
        widgets.setStatusQuietly(p, text);
        return p;
      });
      const plain = document.createElement("div");
      plain.textContent = "not a control";
      const button = document.createElement("button");
      button.textContent = "Go";
      content.append(plain, button);
      plain.click();
      const before = boxes.map((b) => b.textContent);
      button.click();
      return [before, boxes.map((b) => [b.textContent, b.className])];
    });
    assert.deepEqual(kept, [
      ["Saved.", "Saving…", "Could not save: disk full"],
      [["", "status-box"], ["Saving…", "status-box status-info"], ["Could not save: disk full", "status-box status-error"]],
    ]);
  });
});

test("a message's glyph stays out of the accessibility tree and its kind is said in words, in the page's language", async () => {
  await withPage({}, async (tab) => {
    const draw = () => tab.evaluate(() => {
      const { showStatus, showToast } = window.__page.widgets;
      const box = document.createElement("div");
      box.id = "glyphs";
      for (const [kind, text] of [["ok", "Saved."], ["info", "Saving…"], ["error", "Could not save."]]) {
        const p = document.createElement("p");
        p.id = `glyph-${kind}`;
        box.append(p);
        showStatus(p, text, kind);
      }
      document.getElementById("glyphs")?.remove();
      document.getElementById("content").append(box);
      document.getElementById("toast-container")?.replaceChildren();
      showToast("Copied.", "ok");
    });
    await draw();
    const tree = async () => ({
      boxes: await tab.locator("#glyphs").ariaSnapshot(),
      toast: await tab.locator("#toast-container .toast").ariaSnapshot(),
    });
    const english = await tree();
    assert.equal(english.boxes, "- paragraph: \"Done: Saved.\"\n- paragraph: \"Note: Saving…\"\n- paragraph: \"Error: Could not save.\"");
    assert.match(english.toast, /Done: Copied\./);
    assert.doesNotMatch(english.boxes + english.toast, /[✓!×]|\bi Saving/);
    await tab.evaluate(() => window.__page.language.chooseLanguage("ar"));
    await draw();
    const arabic = await tree();
    assert.match(arabic.boxes, /تم: Saved\./);
    assert.match(arabic.boxes, /ملاحظة: Saving…/);
    assert.match(arabic.boxes, /خطأ: Could not save\./);
    // The glyphs are still drawn.
    assert.equal(await tab.evaluate(() => getComputedStyle(document.getElementById("glyph-ok"), "::before").content),
      "\"✓\" / \"تم:\"");
  });
});

test("given the window's notice, assertive messages go there and not to the region; polite ones stay; a failed notice falls back", async () => {
  await withPage({}, async (tab) => {
    const result = await tab.evaluate(async () => {
      const { a11y, scheduler } = window.__page;
      const tick = () => new Promise((resolve) => scheduler.afterFrame(40, resolve));
      const region = (id) => [...document.getElementById(id).children].map((c) => c.textContent);
      const noticed = [];
      a11y.announceUrgentThrough(async (text) => { noticed.push(text); });
      a11y.announce("Could not save: line 1", "assertive");
      a11y.announce("Could not save: line 1 Fix the field named.", "assertive");
      a11y.announce("Not done. Try again.", "assertive");
      a11y.announce("Saved at 3:07 PM");
      await tick();
      const given = { noticed: [...noticed], assertive: region("sr-assertive"), polite: region("sr-polite") };
      // A notice right after another waits for it to have stood a while:
      // the desktop's screen reader would say it twice.
      a11y.announce("Payment added.", "assertive");
      await tick();
      const soon = [...noticed];
      await new Promise((resolve) => { scheduler.after(1600, resolve); });
      const later = [...noticed];
      a11y.announceUrgentThrough(async () => { throw new Error("no window"); });
      a11y.announce("Could not issue: disk full", "assertive");
      const failed = await new Promise((resolve) => {
        const box = document.getElementById("sr-assertive");
        const seen = () => { if (box.children.length) resolve(region("sr-assertive")); };
        new MutationObserver(seen).observe(box, { childList: true });
      });
      a11y.announceUrgentThrough(null);
      return { given, soon, later, failed };
    });
    assert.deepEqual(result.given, {
      noticed: ["Could not save: line 1 Fix the field named. Not done. Try again."],
      assertive: [],
      polite: ["Saved at 3:07 PM"],
    });
    assert.deepEqual(result.soon, result.given.noticed);
    assert.deepEqual(result.later, [...result.given.noticed, "Payment added."]);
    assert.deepEqual(result.failed, ["Could not issue: disk full"]);
  });
});
