// Time in screen tests is driven, never slept through: `driveTime` hands the
// page's timers (web/src/core/scheduler.js) to the test, `advance` moves them on,
// and `idle` waits until every answered command has been taken in by the
// page, the point at which "nothing more happened" can be checked.

export function driveTime(tab) {
  return tab.evaluate(() => {
    window.__time = window.__page.scheduler.driveTime();
  });
}

export function advance(tab, ms) {
  return tab.evaluate((by) => window.__time.advance(by), ms);
}

export function idle(tab) {
  return tab.evaluate(() => window.__fake.idle());
}
