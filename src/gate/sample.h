#pragma once
// The self-test's fixed material: the fixture issuer profile compiled into
// the program, transient preset document types, the fixture draft, and the
// sample rendering behind "--render-sample". Nothing here opens the user's
// database, reads settings or writes into the documents folder. Runs on the
// thread of the self-test; compiles take the world's compile lock.

#include <filesystem>
#include <string>
#include <string_view>

#include "gate/error.h"
#include "model/doctype.h"
#include "model/document.h"
#include "model/layout.h"
#include "model/profile.h"
#include "model/view.h"
#include "platform/files.h"
#include "render/world.h"
#include "util/result.h"

namespace quorvane {

// What the self-test works with, handed down by its caller: the typesetting
// world (and so its engine helper) and the file system.
struct GateEnv {
  TypesettingWorld& world;
  platform::Files& files;
};

// A fresh copy of the fixture profile read from its embedded text. The text
// is part of the program; should it not read, the build is defective and
// the process stops with "fixtures/profile.json matches model::Profile" and
// the reader's message (a test keeps that from shipping).
Profile read_gate_fixture();

// The transient type of `kind` for `profile_id`: id "gate-{Kind}", the
// kind's English name, prefix "GATE-", next number 1, the kind's purpose, no
// yearly restart, and the kind's built-in layout with no paper set.
DocType preset_doc_type(BuiltinType kind, std::string_view profile_id);

// The name of `kind` in type ids and check items: "Invoice", "CreditNote", ...
std::string_view preset_kind_name(BuiltinType kind);

// An empty sales draft dated 2026-09-22 with empty issuer and party.
Document gate_fixture_document(std::string_view profile_id, std::string_view currency,
                               std::string_view doc_type_id, const Layout& layout,
                               std::string_view id);

struct RenderedSample {
  CompiledDocument doc;
  DocumentView view;
};

// The sample document of `kind` typeset for `profile`, with no marks and no
// PDF information; the error is the compiler's messages joined with "; ".
GateResult<RenderedSample> render_preset_sample(GateEnv& env, BuiltinType kind, const Profile& profile);

// The fixed PDF creation date of everything the self-test typesets.
PdfTimestamp gate_pdf_timestamp();

// Writes the fixture's invoice sample into `folder` as "sample.pdf" and its
// first page as "sample-page-1.svg", replacing files of those names. The
// folder (with missing parents) is created only once both exist in memory.
// Stops at the first failure and answers its text; files already written
// stay.
GateResult<void> render_sample(GateEnv& env, const std::string& folder);

}  // namespace quorvane

namespace quorvane {

// The system's temporary folder: $TMPDIR when set and not empty, else
// "/tmp". Not checked: a folder made under it reports what is wrong.
std::filesystem::path gate_temp_root();

// Removes `dir` and everything in it, a link in it unlinked and never
// followed; failures (and a folder never made) are ignored, as the
// self-test has nothing better to do with them.
void remove_gate_folder(const std::filesystem::path& dir) noexcept;

}  // namespace quorvane
