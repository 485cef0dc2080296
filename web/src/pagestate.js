// The state that outlives a screen: one object for as long as the page is
// loaded, shared by the screens that read it, and the one place such state
// is kept. Each member says who writes it and why it must outlive the
// screen that wrote it. A test that drives screens one after another in one
// page calls `resetPageState()` between them.

function freshState() {
  return {
    // When the layout editor last said "Layout saved" (scheduler time): a
    // run of changes, in one editor or in the next one opened, says it at
    // most once every two seconds.
    lastLayoutToast: -Infinity,
  };
}

export const pageState = freshState();

// Puts every member back as the page starts with it.
export function resetPageState() {
  Object.assign(pageState, freshState());
}
