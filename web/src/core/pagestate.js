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
    // How to finish each save that runs on its own (a draft's autosave),
    // registered by its screen (leaveguard.js): the shell sends them all
    // before it draws another screen, and the window before it closes.
    settlers: new Set(),
    // The edit form on screen that asks before its unsaved changes are left
    // (`{ thing, isDirty(), save() }`), or null; set by the form's Save and
    // Discard bars and asked by the shell on every navigation.
    leaveGuard: null,
    // Whether the leave dialog is open, so a second way out waits for it.
    leaving: false,
    // The box below the types table where a type's batch card is drawn,
    // given by the types screen each time it draws (batchcard.js).
    batchArea: null,
    // The keyboard listener of the layout editor's toolbar on screen, on the
    // document: the next editor's toolbar takes it over (editortoolbar.js).
    editorKeys: null,
  };
}

export const pageState = freshState();

// Puts every member back as the page starts with it.
export function resetPageState() {
  Object.assign(pageState, freshState());
}
