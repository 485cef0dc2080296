// The widgets and the accessibility runtime in chromium, on the test build
// (the page with the fake bridge), under the window's security policy.

import assert from "node:assert/strict";
import { test } from "node:test";

import { screenTests } from "../harness/screen-tests.js";

const { withPage } = screenTests();

test("the page starts under the policy, fills the skeleton and speaks through two live regions", async () => {
  await withPage({}, async (tab) => {
    assert.equal(await tab.textContent("#version"), "v1.0.0");
    assert.equal(await tab.textContent(".tagline"), "Documents from your own letterhead.");
    assert.deepEqual(await tab.evaluate(() => [document.documentElement.lang, document.documentElement.dir]), ["en", "ltr"]);
    const regions = await tab.evaluate(() =>
      ["sr-polite", "sr-assertive"].map((id) => {
        const r = document.getElementById(id);
        return [r.getAttribute("aria-live"), r.getAttribute("role"), r.getAttribute("aria-atomic"), r.className];
      }),
    );
    assert.deepEqual(regions, [["polite", "status", "true", "sr-only"], ["assertive", "alert", "true", "sr-only"]]);
    await tab.waitForFunction(() => performance.getEntriesByName("qv-first-route").length > 0);
    const calls = await tab.evaluate(() => window.__fake.calls.map((c) => c.name));
    // The bootstrap and the opened files are asked beside the language, in
    // whatever order.
    assert.deepEqual(calls.slice(0, 4).sort(), ["app_bootstrap", "get_ui_setting", "opened_files", "system_locale"], calls.join(", "));
  });
});

test("an Arabic system turns the page right to left, and a stored choice wins over it", async () => {
  await withPage({ setup: { answer: { system_locale: "ar" } } }, async (tab) => {
    assert.deepEqual(await tab.evaluate(() => [document.documentElement.lang, document.documentElement.dir]), ["ar", "rtl"]);
    assert.equal(await tab.textContent(".tagline"), "مستندات بترويستك الخاصة.");
  });
  await withPage({ setup: { answer: { system_locale: "ar", get_ui_setting: "fr" } } }, async (tab) => {
    assert.deepEqual(await tab.evaluate(() => [document.documentElement.lang, document.documentElement.dir]), ["fr", "ltr"]);
  });
  // A locked back end refuses the stored choice: the system language is used.
  await withPage({ setup: { answer: { system_locale: "es_ES" }, fail: { get_ui_setting: "refused: locked" } } }, async (tab) => {
    assert.equal(await tab.evaluate(() => document.documentElement.lang), "es");
  });
});

test("chooseLanguage stores first, and a failed store changes nothing", async () => {
  await withPage({}, async (tab) => {
    const result = await tab.evaluate(async () => {
      const { language } = window.__page;
      const heard = [];
      language.onLanguageChange((lang) => heard.push(lang));
      window.__fake.fail("set_ui_setting", "disk full");
      let failure = null;
      await language.chooseLanguage("ar").catch((e) => (failure = String(e)));
      const afterFailure = [document.documentElement.lang, heard.length];
      window.__fake.reset("set_ui_setting");
      await language.chooseLanguage("ar");
      return { failure, afterFailure, now: [document.documentElement.dir, heard], sent: window.__fake.callsOf("set_ui_setting").map((c) => c.args) };
    });
    assert.equal(result.failure, "disk full");
    assert.deepEqual(result.afterFailure, ["en", 0]);
    assert.deepEqual(result.now, ["rtl", ["ar"]]);
    assert.deepEqual(result.sent, [{ key: "ui_language", value: "ar" }, { key: "ui_language", value: "ar" }]);
  });
});

test("at most three toasts, the oldest goes first, and errors stay twice as long", async () => {
  await withPage({ clock: true }, async (tab) => {
    await tab.evaluate(() => {
      const { showToast } = window.__page.widgets;
      showToast("one");
      showToast("two", "error");
      showToast("three", "info");
      showToast("four");
    });
    const texts = () => tab.evaluate(() => [...document.querySelectorAll("#toast-container .toast")].map((t) => t.textContent));
    assert.deepEqual(await texts(), ["two", "three", "four"]);
    assert.equal(await tab.getAttribute("#toast-container .toast-error", "class"), "toast toast-error");
    await tab.clock.runFor(4100);
    assert.deepEqual(await texts(), ["two"]);
    await tab.clock.runFor(4000);
    assert.deepEqual(await texts(), []);
    await tab.evaluate(() => window.__page.widgets.showToast("click me"));
    await tab.click("#toast-container .toast");
    assert.deepEqual(await texts(), []);
  });
});

test("a repeated announcement is spoken once within 1.5 s, and again after", async () => {
  await withPage({ clock: true }, async (tab) => {
    await tab.evaluate(() => {
      window.__spoken = [];
      new MutationObserver(() => {
        const text = document.getElementById("sr-polite").textContent;
        if (text) window.__spoken.push(text);
      }).observe(document.getElementById("sr-polite"), { childList: true, characterData: true, subtree: true });
      window.__page.a11y.announce("Saved.");
      window.__page.a11y.announce("  Saved. ");
    });
    await tab.clock.runFor(200);
    await tab.evaluate(() => window.__page.a11y.announce("Saved."));
    await tab.clock.runFor(1400);
    await tab.evaluate(() => window.__page.a11y.announce("Saved."));
    await tab.clock.runFor(200);
    assert.deepEqual(await tab.evaluate(() => window.__spoken), ["Saved.", "Saved."]);
    // Errors go to the assertive region.
    await tab.evaluate(() => window.__page.widgets.showStatus(document.querySelector(".tagline"), "Could not save: disk full"));
    await tab.clock.runFor(200);
    assert.equal(await tab.textContent("#sr-assertive"), "Could not save: disk full");
    assert.equal(await tab.getAttribute(".tagline", "class"), "tagline status-box status-error");
  });
});

test("a confirm row runs its action busy, and Escape hides it and gives focus back", async () => {
  await withPage({}, async (tab) => {
    await tab.evaluate(() => {
      const content = document.getElementById("content");
      const opener = document.createElement("button");
      opener.id = "opener";
      opener.textContent = "Delete";
      const box = document.createElement("div");
      box.id = "confirm";
      box.hidden = true;
      content.append(opener, box);
      window.__confirmed = 0;
      opener.addEventListener("click", () =>
        window.__page.widgets.showConfirmRow(box, {
          text: "Delete it?",
          confirmLabel: "Yes, delete",
          onConfirm: () => new Promise((resolve) => { window.__confirmed += 1; window.__finish = resolve; }),
        }),
      );
    });
    await tab.click("#opener");
    assert.equal(await tab.evaluate(() => document.activeElement.textContent), "Yes, delete");
    assert.equal(await tab.getAttribute("#confirm", "role"), "group");
    await tab.click("#confirm button.primary");
    assert.deepEqual(await tab.evaluate(() => [...document.querySelectorAll("#confirm button")].map((b) => [b.disabled, b.classList.contains("is-busy")])), [[true, true], [true, false]]);
    await tab.evaluate(() => window.__finish());
    await tab.waitForFunction(() => !document.querySelector("#confirm button.primary").disabled);
    assert.equal(await tab.evaluate(() => document.querySelector("#confirm button:not(.primary)").disabled), false);
    await tab.keyboard.press("Escape");
    assert.equal(await tab.evaluate(() => document.getElementById("confirm").hidden), true);
    assert.equal(await tab.evaluate(() => document.activeElement.id), "opener");
    assert.equal(await tab.evaluate(() => window.__confirmed), 1);
  });
});

test("the leave dialog: Escape and the backdrop stay, focus returns, discard leaves, a failed save stays", async () => {
  await withPage({}, async (tab) => {
    await tab.evaluate(() => {
      const { widgets } = window.__page;
      const opener = document.createElement("button");
      opener.id = "leave";
      opener.textContent = "Go";
      document.getElementById("content").append(opener);
      window.__left = 0;
      window.__saveAnswer = false;
      widgets.registerLeaveGuard({ thing: "this profile", isDirty: () => true, save: async () => window.__saveAnswer });
      opener.addEventListener("click", () => widgets.guardedNavigate(() => { window.__left += 1; }));
    });
    const dialogOpen = () => tab.evaluate(() => Boolean(document.querySelector("dialog.modal[open]")));
    await tab.click("#leave");
    assert.deepEqual(await tab.evaluate(() => {
      const d = document.querySelector(".modal");
      return [d.matches("dialog:modal"), d.getAttribute("role"), d.getAttribute("aria-modal"), d.getAttribute("aria-label"), d.querySelector(".modal-title").textContent,
        document.activeElement.textContent, document.getElementById("app").hasAttribute("inert")];
    }), [true, "dialog", "true", "Unsaved changes", "You have unsaved changes to this profile.", "Stay here", true]);
    // A second request while the dialog is up is ignored.
    await tab.evaluate(() => window.__page.widgets.guardedNavigate(() => { window.__left += 10; }));
    assert.equal(await tab.evaluate(() => document.querySelectorAll("dialog.modal[open]").length), 1);
    await tab.keyboard.press("Escape");
    assert.equal(await dialogOpen(), false);
    assert.equal(await tab.evaluate(() => document.activeElement.id), "leave");
    assert.equal(await tab.evaluate(() => document.getElementById("app").hasAttribute("inert")), false);

    await tab.click("#leave");
    // A press on the dialog's own padding is inside it; one on the backdrop is not.
    const box = await tab.evaluate(() => { const r = document.querySelector(".modal").getBoundingClientRect(); return [r.left, r.top]; });
    await tab.mouse.click(box[0] + 3, box[1] + 3);
    assert.equal(await dialogOpen(), true);
    await tab.mouse.click(5, 5);
    assert.equal(await dialogOpen(), false);
    await tab.click("#leave");
    await tab.click(".modal button.primary");
    assert.equal(await dialogOpen(), false);
    assert.equal(await tab.evaluate(() => [window.__left, window.__page.widgets.hasUnsavedChanges()]).then(String), "0,true");
    await tab.click("#leave");
    await tab.click(".modal button:nth-child(2)");
    await tab.waitForFunction(() => window.__left === 1);
    assert.equal(await tab.evaluate(() => window.__page.widgets.hasUnsavedChanges()), false);
  });
});

test("two stacked modals keep #app inert until both are closed", async () => {
  await withPage({}, async (tab) => {
    const state = await tab.evaluate(async () => {
      const { widgets } = window.__page;
      const app = document.getElementById("app");
      const buttons = [{ value: "ok", label: "OK" }];
      const first = widgets.openDialog({ title: "First", buttons, cancelValue: "no" });
      const second = widgets.openDialog({ title: "Second", buttons, cancelValue: "no" });
      const steps = [app.hasAttribute("inert")];
      document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
      steps.push(await second, app.hasAttribute("inert"), document.querySelectorAll("dialog.modal[open]").length);
      document.querySelector(".modal button").click();
      steps.push(await first, app.hasAttribute("inert"));
      // A scope closed twice counts once.
      const close = window.__page.a11y.openModalScope(null);
      const other = window.__page.a11y.openModalScope(null);
      close();
      close();
      steps.push(app.hasAttribute("inert"));
      other();
      steps.push(app.hasAttribute("inert"));
      return steps;
    });
    assert.deepEqual(state, [true, "no", true, 1, "ok", false, true, false]);
  });
});

test("form actions: disabled until an edit, one save for a double click", async () => {
  await withPage({}, async (tab) => {
    await tab.evaluate(() => {
      const form = document.createElement("form");
      const input = document.createElement("input");
      input.id = "name";
      form.append(input);
      window.__saves = 0;
      const actions = window.__page.widgets.createFormActions({
        saveLabel: "Save profile", saveHint: "Save the profile", thing: "this profile", watch: form,
        save: () => new Promise((resolve) => { window.__saves += 1; window.__finishSave = () => resolve(true); }),
        discard: async () => {},
      });
      form.prepend(actions.top);
      form.append(actions.bottom);
      document.getElementById("content").append(form);
      window.__actions = actions;
    });
    const bars = () => tab.evaluate(() => [...document.querySelectorAll(".form-actions-buttons button")].map((b) => [b.disabled, b.title]));
    assert.deepEqual(await bars(), Array(2).fill([[true, "No changes to save"], [true, "No changes to save"]]).flat());
    await tab.fill("#name", "Acme");
    assert.deepEqual((await bars()).slice(0, 2), [[false, "Save the profile"], [false, "Throw away the changes made since the last save"]]);
    await tab.evaluate(() => {
      const save = document.querySelector(".form-actions button.primary");
      save.click();
      save.click();
    });
    assert.equal(await tab.evaluate(() => window.__saves), 1);
    await tab.evaluate(() => window.__finishSave());
    await tab.waitForFunction(() => !window.__actions.isDirty());
    assert.equal(await tab.evaluate(() => window.__saves), 1);
    assert.deepEqual((await bars())[0], [true, "No changes to save"]);
  });
});

test("the update control: nothing found, a version found with focus on Install, a failed install", async () => {
  await withPage({}, async (tab) => {
    await tab.evaluate(async () => {
      const { updateControl } = await window.__page.loadUpdate();
      const texts = {
        updateCheck: "Check for updates", updateInstall: "Install", updateChecking: "Checking…",
        updateReady: "Version {version} is ready. {other}", updateNone: "You have the latest version.",
        updateFailed: "Could not update.", updateInstalling: "Installing {version}…",
      };
      document.getElementById("content").append(updateControl(texts, window.__page.client && window.__fake.bridge.invokeCommand));
    });
    const state = () => tab.evaluate(() => {
      const [check, install] = document.querySelectorAll(".update-control button");
      return { status: document.querySelector(".update-control [role=status]").textContent, check: check.disabled,
        install: install.hidden ? "hidden" : install.disabled, focus: document.activeElement === install };
    });
    await tab.evaluate(() => window.__fake.answer("update_check", null));
    await tab.click("text=Check for updates");
    await tab.waitForFunction(() => !document.querySelector(".update-control button").disabled);
    assert.deepEqual(await state(), { status: "You have the latest version.", check: false, install: "hidden", focus: false });

    await tab.evaluate(() => window.__fake.reset("update_check"));
    await tab.click("text=Check for updates");
    await tab.waitForFunction(() => !document.querySelector(".update-control button.primary").hidden);
    assert.deepEqual(await state(), { status: "Version 1.1.0 is ready. {other}", check: false, install: false, focus: true });

    await tab.evaluate(() => { window.__fake.fail("update_install", "signature mismatch"); window.__fake.delay("update_install", "hold"); });
    await tab.click(".update-control button.primary");
    // The browser moves focus off a button that becomes disabled at its next
    // rendering update, which may come after the click's answer.
    await tab.waitForFunction(() => document.activeElement !== document.querySelector(".update-control button.primary"));
    assert.deepEqual(await state(), { status: "Installing 1.1.0…", check: true, install: true, focus: false });
    await tab.evaluate(() => window.__fake.release("update_install"));
    await tab.waitForFunction(() => !document.querySelector(".update-control button").disabled);
    assert.deepEqual(await state(), { status: "Could not update.", check: false, install: false, focus: false });
    assert.deepEqual(await tab.evaluate(() => window.__fake.calls.filter((c) => c.name.startsWith("update_")).map((c) => [c.name, c.args])),
      [["update_check", {}], ["update_check", {}], ["update_install", {}]]);
  });
});

test("a sample page mirrors under dir rtl", async () => {
  await withPage({}, async (tab) => {
    const layout = () => tab.evaluate(() => {
      const { widgets } = window.__page;
      document.querySelectorAll(".sample").forEach((n) => n.remove());
      const card = widgets.makeCard("Card", "A description");
      card.classList.add("sample");
      const input = document.createElement("input");
      card.append(widgets.makeCheckField("Mark as sent", input));
      document.getElementById("content").append(card);
      widgets.showToast("Saved.");
      const box = (el) => el.getBoundingClientRect();
      const cardBox = box(card);
      const toast = box(document.getElementById("toast-container"));
      const check = box(input);
      return {
        toastAtEnd: document.documentElement.dir === "rtl" ? toast.left : window.innerWidth - toast.right,
        toastWidth: toast.width,
        checkFromStart: document.documentElement.dir === "rtl" ? cardBox.right - check.right : check.left - cardBox.left,
        toastBar: getComputedStyle(document.querySelector(".toast")).borderInlineStartWidth,
      };
    });
    const ltr = await layout();
    await tab.evaluate(() => document.documentElement.setAttribute("dir", "rtl"));
    const rtl = await layout();
    // Toasts stand away from the sidebar, in a width of their own.
    assert.equal(ltr.toastAtEnd, 16);
    assert.equal(ltr.toastWidth, 400);
    assert.deepEqual(rtl, ltr);
  });
});

test("a close request asks the leave question; the fake plays events, drops and dialogs", async () => {
  await withPage({}, async (tab) => {
    await tab.evaluate(async () => {
      const { widgets } = window.__page;
      const bridge = window.__fake.bridge;
      window.__events = [];
      await bridge.listen("quorvane://app-command", (payload) => window.__events.push(payload));
      await bridge.currentWebview.onDragDropEvent((event) => window.__events.push(event.type));
      // The page's own close handler asks the leave question, then follows
      // the stored close choice.
      window.__fake.answer("get_ui_setting", "close");
      widgets.registerLeaveGuard({ thing: "this party", isDirty: () => true, save: async () => true });
      window.__closing = window.__fake.requestClose();
    });
    await tab.waitForSelector("dialog.modal[open]");
    await tab.keyboard.press("Escape");
    await tab.evaluate(() => window.__closing);
    assert.deepEqual(await tab.evaluate(() => window.__fake.windowLog), []);
    await tab.evaluate(() => { window.__closing = window.__fake.requestClose(); });
    await tab.click(".modal button.primary");
    await tab.evaluate(() => window.__closing);
    assert.deepEqual(await tab.evaluate(() => window.__fake.windowLog), ["destroy"]);
    // Nothing unsaved now: the window closes without asking.
    await tab.evaluate(() => window.__fake.requestClose());
    assert.deepEqual(await tab.evaluate(() => window.__fake.windowLog), ["destroy", "destroy"]);

    const played = await tab.evaluate(async () => {
      window.__fake.emit("quorvane://app-command", "register");
      window.__fake.drop("enter", ["/tmp/a.pdf"], { x: 4, y: 5 });
      window.__fake.queueDialogAnswer("open", "/tmp/rows.csv");
      const chosen = await window.__fake.bridge.dialog.open({ filters: [{ name: "CSV", extensions: ["csv"] }] });
      const none = await window.__fake.bridge.dialog.save({ defaultPath: "x.pdf" });
      return [window.__events, chosen, none, window.__fake.dialogCalls.map((c) => c.kind)];
    });
    assert.deepEqual(played, [["register", "enter"], "/tmp/rows.csv", null, ["open", "save"]]);
  });
});

test("a confirm row whose action fails leaves both buttons usable", async () => {
  await withPage({}, async (tab) => {
    const state = await tab.evaluate(async () => {
      const box = document.createElement("div");
      document.getElementById("content").append(box);
      let fail;
      window.__page.widgets.showConfirmRow(box, {
        text: "Void it?", confirmLabel: "Void",
        onConfirm: () => new Promise((resolve, reject) => { fail = reject; }),
      });
      box.querySelector("button.primary").click();
      fail("refused: locked");
      await window.__fake.idle();
      return [...box.querySelectorAll("button")].map((b) => [b.disabled, b.className]);
    });
    assert.deepEqual(state, [[false, "primary"], [false, ""]]);
  });
});
