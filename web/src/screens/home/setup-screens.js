// The home screen and the screens that set a profile up: its editor with
// the signers, its parties and its line catalogue. Each registers itself.

import "./home.js";
import "../profile/profile.js";
import "../parties/parties.js";
import "../catalog/catalog.js";
