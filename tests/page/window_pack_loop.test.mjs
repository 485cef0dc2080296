// An older pack inspected and applied again and again over a live folder of
// a few hundred documents, in the real window with the real back end, with a
// screenshot and a scroll of the screen between, as a person checking each
// plan would: the program stays up, each round's plan reads, and each Apply
// answers. The window once ended in the JavaScript engine on such an Apply;
// this loop is how that is looked for.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { startWindow } from '../shell/window_fixture.mjs';

const rounds = Number(process.env.QV_PACK_LOOP_ROUNDS ?? 50);
const modules = "await import(document.querySelector('script[type=module]').src)";

let w;
before(async () => {
  w = await startWindow();
});
after(async () => {
  if (w) await w.stop();
});

const client = (body, args) => w.pageAsync(`const { client } = ${modules}; ${body}`, args);

test(`${rounds} rounds of an older pack's inspection and Apply over a few hundred documents leave the program answering`, async () => {
  await w.until('return document.querySelector(".sample-letterhead") || null', [], 20000, 'the welcome');
  await w.page('document.querySelector(".sample-letterhead").click()');
  await w.until('return document.querySelector(".document-screen h2") || null', [], 20000, 'the sample draft');
  const pack = path.join(w.root, 'older.cvpack');
  // The pack is made first, so the folder it meets has moved on since.
  const profile = await client(`
    const profile = (await client.appBootstrap()).active_profile_id;
    await client.exportPack({ profileIds: [profile], dest: a[0] });
    const drafts = await client.listDocuments({ profileId: profile, filter: { status: "draft" } });
    const source = drafts.find((d) => d.lines?.length);
    for (let i = 0; i < 300; i++) {
      const copy = await client.duplicateDocument({ id: source.id });
      await client.saveDraft({ document: copy.document, partyId: copy.party_id });
      if (i % 30 === 0) await client.issueDocument({ id: copy.document.id });
    }
    return profile;`, [pack]);
  const count = await client('return (await client.listDocuments({ profileId: a[0], filter: {} })).length;', [profile]);
  assert.ok(count >= 300, `${count} documents`);
  await w.page('location.hash = "#/settings"');
  await w.until('return document.querySelector("section.settings .export-import") || null', [], 20000, 'the settings screen');
  await w.pageAsync(`const { bridge } = ${modules}; bridge.dialog.open = async () => a[0];`, [pack]);
  const pid = (await w.hook({ hook: 'pid' })).pid;
  for (let round = 1; round <= rounds; round += 1) {
    await w.page(`document.querySelector(".import-plan")?.setAttribute("data-old", "yes");
      [...document.querySelectorAll(".export-import button")].find((b) => b.textContent === "Choose file…").click();`);
    await w.until('return document.querySelector(".import-plan:not([data-old]) button.primary") || null', [], 30000, `round ${round}'s plan`);
    fs.writeFileSync(path.join(w.root, 'plan.png'), await w.session.screenshot());
    await w.page('document.getElementById("content").scrollBy(0, 400)');
    await w.page('document.querySelector(".import-plan button.primary").click()');
    const note = await w.until(`const b = document.querySelector(".import-plan button.primary");
      return b?.textContent === "Applied" ? document.querySelector(".import-note").textContent : null`, [], 60000, `round ${round}'s Apply`);
    assert.match(note, /^Imported\. /, `round ${round}`);
    fs.writeFileSync(path.join(w.root, 'applied.png'), await w.session.screenshot());
    await w.page('document.getElementById("content").scrollTo(0, 0)');
    assert.deepEqual(await w.hook({ hook: 'pid' }), { pid }, `the same program after round ${round}`);
  }
  assert.equal((await client('return (await client.listDocuments({ profileId: a[0], filter: {} })).length;', [profile])), count,
    'the older pack added nothing the folder had not');
});
