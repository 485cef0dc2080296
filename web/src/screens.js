// The page's screens, one row a route: the function that draws the route's
// screen into the view from the shell's context, and for the document
// screen its cards, top to bottom within the place each names (docscreen.js
// says where a place is). The shell draws only what this table names, so a
// screen or a card is added by its module and its line here.

import { drawCheckScreen } from "./screens/check/check.js";
import { renderCatalog } from "./screens/catalog/catalog.js";
import * as creditCard from "./screens/document/creditlink.js";
import * as detailsCard from "./screens/document/docdetails.js";
import * as duplicateCard from "./screens/document/docduplicate.js";
import * as headCard from "./screens/document/dochead.js";
import * as issueCard from "./screens/document/docissue.js";
import * as issuedCard from "./screens/document/docissued.js";
import * as linesCard from "./screens/document/lines.js";
import * as partyCard from "./screens/document/docparty.js";
import * as paymentsCard from "./screens/document/payments.js";
import * as previewCard from "./screens/document/docpreview.js";
import * as removeCard from "./screens/document/docremove.js";
import { renderDocumentScreen } from "./screens/document/document.js";
import * as warningsCard from "./screens/document/docwarnings.js";
import { renderHome } from "./screens/home/home.js";
import { renderNotices } from "./app/notices.js";
import { renderParties } from "./screens/parties/parties.js";
import { renderProfileEditor } from "./screens/profile/profile.js";
import { drawRecordsScreen } from "./screens/records/records.js";
import { renderSettings } from "./screens/settings/settings.js";
import { batchArea } from "./screens/types/batchcard.js";
import { drawTypeScreen } from "./screens/types/typescreen.js";
import { drawProfilesScreen, drawTypesScreen } from "./screens/types/typeslist.js";

export const documentCards = [
  headCard, partyCard, detailsCard, linesCard, creditCard, warningsCard, previewCard, issueCard, issuedCard, paymentsCard,
  duplicateCard, removeCard,
];

export const screenTable = {
  home: (view, context) => renderHome(view, { profileId: context.activeProfileId, navigate: context.navigate }),
  profiles: (view, context) => drawProfilesScreen(view, context.navigate, context.onActiveProfile),
  records: drawRecordsScreen,
  types: (view, context) => drawTypesScreen(
    view, context.route.profileId ?? context.activeProfileId ?? null, context.navigate, batchArea,
  ),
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
