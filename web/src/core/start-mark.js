// Imported first by the entry, so its mark is the moment the page's script
// begins to run; the start-up benchmark measures from here.
performance.mark("qv-script-start");
