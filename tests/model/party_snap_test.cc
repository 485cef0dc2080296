#include "model/party_snap.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(PartySnapFromParty, TrimsAndLeavesBlankFieldsAbsent) {
  Party party{.id = "pa", .profile_id = "pr", .name = "  Globex  "};
  party.address = {.line1 = "1 Road", .city = " ", .country = "Freedonia "};
  party.email = "   ";
  party.phone = " +1 555 ";
  party.tax_id = std::nullopt;
  party.notes = "never copied";
  party.default_currency = "EUR";
  EXPECT_EQ(party_snap_from_party(party),
            (PartySnap{.name = "Globex", .address = "1 Road\nFreedonia", .email = std::nullopt,
                       .phone = "+1 555", .tax_id = std::nullopt}));
}

TEST(PartySnapFromParty, EmptyPartyGivesTheEmptySnapshot) {
  EXPECT_EQ(party_snap_from_party(Party{}), PartySnap{});
}

}  // namespace
}  // namespace quorvane
