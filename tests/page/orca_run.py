#!/usr/bin/python3
# Runs Orca as a person would, with its debug log in LOG and its settings in
# the folder PREFS: `orca_run.py LOG PREFS`. Orca's own launcher refuses to
# start while another Orca of the same user runs (another test's, on another
# display), so this starts it the way that launcher does, without that look.
import sys

from orca import debug

log, prefs = sys.argv[1], sys.argv[2]
debug.debugLevel = debug.LEVEL_ALL
debug.eventDebugLevel = debug.LEVEL_OFF
debug.debugFile = open(log, "w", buffering=1, encoding="utf-8")

from orca import orca  # noqa: E402

manager = orca.getSettingsManager()
manager.activate(prefs, {})
sys.path.insert(0, manager.getPrefsDir())
sys.exit(orca.main())
