// The page's screens, one row a route: the function that draws the route's
// screen into the view from the shell's context, and for the document
// screen its cards, top to bottom within the place each names (docscreen.js
// says where a place is). The shell draws only what this table names, so a
// screen or a card is added by its module and its line here.

import { drawCheckScreen } from "./check.js";
import { renderCatalog } from "./catalog.js";
import * as detailsCard from "./docdetails.js";
import * as duplicateCard from "./docduplicate.js";
import * as headCard from "./dochead.js";
import * as issueCard from "./docissue.js";
import * as partyCard from "./docparty.js";
import * as previewCard from "./docpreview.js";
import * as removeCard from "./docremove.js";
import { renderDocumentScreen } from "./document.js";
import * as warningsCard from "./docwarnings.js";
import { renderHome } from "./home.js";
import { renderNotices } from "./notices.js";
import { renderParties } from "./parties.js";
import { renderProfileEditor } from "./profile.js";
import { drawRecordsScreen } from "./records.js";
import { renderSettings } from "./settings.js";
import { drawTypeScreen } from "./typescreen.js";
import { drawProfilesScreen, drawTypesScreen } from "./typeslist.js";

export const documentCards = [headCard, partyCard, detailsCard, warningsCard, previewCard, issueCard, duplicateCard, removeCard];

export const screenTable = {
  home: (view, context) => renderHome(view, { profileId: context.activeProfileId, navigate: context.navigate }),
  profiles: (view, context) => drawProfilesScreen(view, context.navigate, context.onActiveProfile),
  records: drawRecordsScreen,
  types: (view, context) => drawTypesScreen(view, context.route.profileId ?? context.activeProfileId ?? null, context.navigate),
  profile: (view, context) => renderProfileEditor(view, context.route.id ?? null),
  type: (view, context) => drawTypeScreen(view, context.route.id, () => {}),
  document: (view, context) => renderDocumentScreen(view, {
    documentId: context.route.id ?? null,
    profileId: context.route.profileId,
    typeId: context.route.typeId ?? null,
  }, documentCards),
  settings: renderSettings,
  licences: (view) => renderNotices(view),
  check: drawCheckScreen,
  parties: (view, context) => renderParties(view, { profileId: context.route.profileId, profileName: context.profile?.display_name }),
  catalog: (view, context) => renderCatalog(view, {
    profileId: context.route.profileId,
    profileName: context.profile?.display_name,
    currency: context.profile?.currency,
  }),
};
