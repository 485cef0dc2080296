// The state that outlives a screen: one object for as long as the page is
// loaded, shared by the screens that read it, and the one place such state
// is kept. Each member says who writes it and why it must outlive the
// screen that wrote it. A test that drives screens one after another in one
// page calls `resetPageState()` between them, which also takes back what a
// member guards (a listener, a note on the page): a guard put back without
// its listener would have the next screen listen twice.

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
    // The layout editor's drop zones' subscriptions to dropped files, ended
    // when its inspector draws again or the editor goes (panels.js).
    editorDrops: [],
    // The check screen's subscription to dropped files: a new drawing ends
    // the old one, also one that arrives late (check.js).
    checkDrop: null,
    // The share of an issued PDF waiting for the system to say its target
    // was chosen (`{ path, onChosen }`), and the one subscription to that
    // event, made at the first share (docactions.js). One share waits at a
    // time, whichever screen is drawn when the target is chosen.
    pendingShare: null,
    shareListener: null,
    // The pack operation whose note shows its progress, on the page's body
    // and not a screen's, and the one subscription to the progress events,
    // made at the first operation (packprogress.js).
    packRunning: null,
    packListener: null,
    // The note of the files the start still puts in place after a kill,
    // shown on every screen until the work ends (startmoves.js).
    startMovesNote: null,
    // The modal scopes open, which keep #app inert while any is: dialogs
    // stand outside every screen (a11y.js).
    openModals: 0,
    // Where the focus was before Ctrl+Shift+M took it to the newest toast,
    // whose region stands outside every screen (toasts.js).
    focusBeforeToast: null,
  };
}

export const pageState = freshState();

// A subscription kept in the page state, made at once: `subscribe()`
// answers the function that stops it or a promise of that function; `end()`
// stops it, also when that function arrives only later. A subscription
// refused ends as if it had been taken back.
export function keptSubscription(subscribe) {
  let ended = false;
  let stop = null;
  new Promise((resolve) => resolve(subscribe()))
    .then((answered) => {
      if (ended) answered?.();
      else stop = answered;
    }, () => {});
  return {
    end() {
      ended = true;
      stop?.();
      stop = null;
    },
  };
}

// Takes back what the members guard before they are put back.
function endGuarded(state) {
  for (const subscription of [...state.editorDrops, state.checkDrop, state.shareListener, state.packListener]) {
    subscription?.end();
  }
  if (state.editorKeys) globalThis.document?.removeEventListener("keydown", state.editorKeys);
  state.packRunning?.note.remove();
  state.startMovesNote?.note.remove();
  if (state.openModals > 0) globalThis.document?.getElementById("app")?.removeAttribute("inert");
}

// Puts every member back as the page starts with it.
export function resetPageState() {
  endGuarded(pageState);
  Object.assign(pageState, freshState());
}
