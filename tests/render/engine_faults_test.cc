// A helper that misbehaves: each fault fails the one request that meets it,
// in bounded time and memory, and the next request gets a new helper that
// works. The helper here is a fake (node running a script of this test),
// told its next fault through a file beside the script.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>

#include "render/world.h"

namespace quorvane {
namespace {

// Answers hello, init, map, compile (one page) and svg (one frame per page)
// as the real helper does, except for the compile or svg request that finds
// a fault named in the file "mode" (which it then removes).
constexpr const char* kFakeHelper = R"JS('use strict';
const fs = require('fs');
const modeFile = __dirname + '/mode';
const u32 = (n) => { const b = Buffer.alloc(4); b.writeUInt32LE(n >>> 0, 0); return b; };
const frame = (b) => Buffer.concat([u32(b.length), b]);
const head = (obj) => frame(Buffer.from(JSON.stringify(obj)));
const out = (b) => process.stdout.write(b);
const svg = () => frame(Buffer.from('<svg/>'));
function takeMode() {
  try {
    const m = fs.readFileSync(modeFile, 'utf8');
    fs.unlinkSync(modeFile);
    return m;
  } catch (e) {
    return '';
  }
}
let nextDoc = 1;
function answer(h, mode) {
  const id = h.id;
  switch (mode) {
    case 'garbage': return out(frame(Buffer.from('{"id": ' + id + ', "ok": tru')));
    case 'length over the cap': return out(u32(0x20000000));
    case 'huge frames': return out(head({ id, ok: true, doc: 1, pages: 1, frames: 4294967295 }));
    case 'many frames': return out(head({ id, ok: true, doc: 1, pages: 1, frames: 100000000 }));
    case 'huge pages': return out(head({ id, ok: true, doc: 1, pages: 4294967295, frames: 0 }));
    case 'wrong id': return out(head({ id: id + 1, ok: true, doc: 1, pages: 1, frames: 0 }));
    case 'null id': return out(head({ id: null, ok: false, errors: ['malformed request'], frames: 0 }));
    case 'a PDF nobody asked for':
      return out(Buffer.concat([head({ id, ok: true, doc: nextDoc++, pages: 1, frames: 1 }), svg()]));
    case 'more svg pages than the document has':
      return out(Buffer.concat([head({ id, ok: true, frames: 2 }), svg(), svg()]));
    case 'dies inside a frame':
      out(Buffer.concat([head({ id, ok: true, frames: 1 }), u32(0x0fffffff), Buffer.from('abc')]));
      process.exit(3);
    case 'never answers': return;
  }
  if (h.op === 'compile') return out(head({ id, ok: true, doc: nextDoc++, pages: 1, frames: 0 }));
  if (h.op === 'svg') return out(Buffer.concat([head({ id, ok: true, frames: 1 }), svg()]));
  return out(head({ id, ok: true, frames: 0 }));
}
let buf = Buffer.alloc(0);
let cur = null;
process.stdin.on('data', (chunk) => {
  buf = Buffer.concat([buf, chunk]);
  while (buf.length >= 4) {
    const len = buf.readUInt32LE(0);
    if (buf.length < 4 + len) break;
    const payload = buf.subarray(4, 4 + len);
    buf = buf.subarray(4 + len);
    if (cur === null) {
      const h = JSON.parse(payload.toString('utf8'));
      const mode = h.op === 'compile' || h.op === 'svg' ? takeMode() : '';
      if (mode === 'stops reading') {
        process.stdin.pause();
        setInterval(() => {}, 1 << 30);  // a paused input alone would let node end
        return;
      }
      cur = { h, want: h.frames || 0, got: 0, mode };
    } else {
      cur.got++;
    }
    if (cur.got === cur.want) {
      const c = cur;
      cur = null;
      answer(c.h, c.mode);
    }
  }
});
)JS";

// The highest resident size of this process so far, in KiB.
long peak_rss_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

class EngineFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = engine_config();
    char dir_template[] = "/tmp/qv-engine-fake-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    dir_ = dir_template;
    std::ofstream(dir_ + "/helper.js") << kFakeHelper;
    EngineConfig c = saved_;
    c.node_program = "node";
    c.helper_script = dir_ + "/helper.js";
    c.reply_timeout = std::chrono::milliseconds(1000);
    set_engine_config(c);
    world_ = new_typst_world();
  }
  void TearDown() override {
    world_.reset();
    set_engine_config(saved_);
    unlink((dir_ + "/mode").c_str());
    unlink((dir_ + "/helper.js").c_str());
    rmdir(dir_.c_str());
  }
  void next_fault(const std::string& mode) { std::ofstream(dir_ + "/mode") << mode; }

  EngineConfig saved_;
  std::string dir_;
  std::shared_ptr<TypesettingWorld> world_;
};

TEST_F(EngineFaults, EachFailsOneRequestAndTheNextGetsANewHelper) {
  const std::string malformed = "the typesetting engine sent a malformed reply and was stopped";
  const std::string timed_out =
      "the typesetting engine did not answer within 1 s and was stopped; it will be restarted for "
      "the next request";
  struct Case {
    std::string mode;
    bool svg;  // the fault meets an export of a compiled document, else a compile
    std::size_t markup_bytes;
    std::string want;
  };
  const Case cases[] = {
      {"garbage", false, 1, malformed},
      {"length over the cap", false, 1, malformed},
      {"huge frames", false, 1, malformed},
      {"many frames", false, 1, malformed},
      {"huge pages", false, 1, malformed},
      {"wrong id", false, 1, malformed},
      {"null id", false, 1, malformed},
      {"a PDF nobody asked for", false, 1, malformed},
      {"more svg pages than the document has", true, 1, malformed},
      {"dies inside a frame", true, 1,
       "the typesetting engine stopped unexpectedly (exited with status 3); it will be restarted "
       "for the next request"},
      // Far more than the socket buffers hold, so the request cannot be
      // written while the helper does not read.
      {"stops reading", false, 8u << 20, timed_out},
      {"never answers", false, 1, timed_out},
      {"never answers", true, 1, timed_out},
  };
  // Each fault meets a running helper.
  ASSERT_TRUE(compile_typst_markup(*world_, "warm").has_value());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    std::optional<CompiledDocument> doc;
    if (c.svg) {
      auto d = compile_typst_markup(*world_, "x");
      ASSERT_TRUE(d.has_value());
      doc = std::move(d).value();
    }
    const auto starts = engine_status(*world_).starts;
    const long rss_before = peak_rss_kib();
    const auto t0 = std::chrono::steady_clock::now();
    next_fault(c.mode);
    EngineMessages got;
    if (c.svg) {
      auto r = render_pages_to_svg(*doc);
      ASSERT_FALSE(r.has_value());
      got = r.error();
    } else {
      auto r = compile_typst_markup(*world_, std::string(c.markup_bytes, 'x'));
      ASSERT_FALSE(r.has_value());
      got = r.error();
    }
    EXPECT_EQ(got, EngineMessages{c.want});
    // A hang shows here rather than in the test runner's timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
    EXPECT_LT(peak_rss_kib() - rss_before, 128 * 1024) << "KiB more at the peak";
    EXPECT_EQ(engine_status(*world_).pid, -1);

    auto next = compile_typst_markup(*world_, "next");
    ASSERT_TRUE(next.has_value()) << next.error()[0];
    auto pages = render_pages_to_svg(*next);
    ASSERT_TRUE(pages.has_value()) << pages.error()[0];
    EXPECT_EQ(*pages, std::vector<std::string>{"<svg/>"});
    EXPECT_EQ(engine_status(*world_).starts, starts + 1);
  }
}

}  // namespace
}  // namespace quorvane
