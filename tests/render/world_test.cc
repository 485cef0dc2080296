// The world's own state: fonts, date, sources, files and its locks. None of
// these needs the engine helper, and none starts it.
#include "render/world.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(World, FontsByIndexEndAtEight) {
  auto world = new_typst_world();
  const LoadedFont* last = world_font(*world, 7);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->source->file_name, "NotoSansMath-Regular.ttf");
  EXPECT_EQ(world_font(*world, 8), nullptr);
  EXPECT_EQ(world_book(*world).entries.size(), 8u);
  EXPECT_EQ(world_main(*world), "/main.typ");
}

TEST(World, TodayIsTheEpochWhateverTheOffset) {
  auto world = new_typst_world();
  const WorldDate epoch{1970, 1, 1};
  EXPECT_EQ(world_today(*world), epoch);
  EXPECT_EQ(world_today(*world, 0), epoch);
  EXPECT_EQ(world_today(*world, 14), epoch);
}

TEST(World, SourcesAndFilesOutsideTheWorldAreNotFound) {
  auto world = new_typst_world();
  auto main = world_source(*world, "/main.typ");
  ASSERT_TRUE(main.has_value());
  EXPECT_EQ(**main, "");  // empty before the first compile

  for (std::string_view path : {"/other.typ", "/assets/a-preview.png"}) {
    auto s = world_source(*world, path);
    ASSERT_FALSE(s.has_value()) << path;
    EXPECT_EQ(s.error().path, path);
  }
  auto f = world_file(*world, "/assets/missing-preview.png");
  ASSERT_FALSE(f.has_value());
  EXPECT_EQ(f.error().text(), "file not found (searched at /assets/missing-preview.png)");
}

TEST(World, RegisteringAPathAgainReplacesOnlyThatEntry) {
  auto world = new_typst_world();
  add_world_file(*world, "/assets/a1-preview.png", Bytes{1, 2, 3});
  add_world_file(*world, "/assets/a1-issue.png", Bytes{7});
  add_world_file(*world, "/assets/a1-preview.png", Bytes{4, 5});
  EXPECT_EQ(**world_file(*world, "/assets/a1-preview.png"), (Bytes{4, 5}));
  EXPECT_EQ(**world_file(*world, "/assets/a1-issue.png"), (Bytes{7}));
  // The same bytes again keep the buffer the helper was sent, so they are
  // not sent to it (and decoded by the engine) once more.
  const SharedBytes held = *world_file(*world, "/assets/a1-preview.png");
  add_world_file(*world, "/assets/a1-preview.png", Bytes{4, 5});
  EXPECT_EQ(*world_file(*world, "/assets/a1-preview.png"), held);
}

TEST(World, PathsOutsideTheAssetsFolderAreFatal) {
  auto world = new_typst_world();
  for (std::string_view path : {"assets/x.png", "/main.typ", "/assets/", "/assets/../etc/passwd",
                                "/assets/./x.png", "/assets//x.png", "/etc/passwd"}) {
    try {
      add_world_file(*world, path, Bytes{1});
      ADD_FAILURE() << "accepted " << path;
    } catch (const TypesettingFatal& e) {
      EXPECT_STREQ(e.what(), "virtual path is valid") << path;
    }
  }
  EXPECT_FALSE(world_file(*world, "/main.typ").has_value());
}

// A fatal error that leaves while a world lock is held breaks that lock for
// good; every later user stops with the lock's own text.
TEST(World, BrokenLocksStopTheirUsersWithTheirNames) {
  {
    auto world = new_typst_world();
    break_world_lock_for_testing(*world, WorldLock::Files);
    try {
      add_world_file(*world, "/assets/x-preview.png", Bytes{1});
      ADD_FAILURE();
    } catch (const TypesettingFatal& e) {
      EXPECT_STREQ(e.what(), "world files mutex poisoned");
    }
    EXPECT_THROW((void)world_file(*world, "/assets/x-preview.png"), TypesettingFatal);
  }
  {
    auto world = new_typst_world();
    break_world_lock_for_testing(*world, WorldLock::Date);
    try {
      (void)world_today(*world);
      ADD_FAILURE();
    } catch (const TypesettingFatal& e) {
      EXPECT_STREQ(e.what(), "world date mutex poisoned");
    }
  }
  {
    auto world = new_typst_world();
    break_world_lock_for_testing(*world, WorldLock::Source);
    try {
      (void)world_source(*world, "/main.typ");
      ADD_FAILURE();
    } catch (const TypesettingFatal& e) {
      EXPECT_STREQ(e.what(), "world source mutex poisoned");
    }
    // A compile stops at the source lock before it reaches the engine.
    try {
      (void)compile_typst_markup(*world, "x");
      ADD_FAILURE();
    } catch (const TypesettingFatal& e) {
      EXPECT_STREQ(e.what(), "world source mutex poisoned");
    }
    EXPECT_EQ(engine_status(*world).starts, 0u);
  }
}

// A copy of an image registered under another extension is superseded by
// the newer one; other images and variants stay.
TEST(World, ANewerRegistrationOfTheSameImageDropsTheOlderExtension) {
  auto world = new_typst_world();
  add_world_file(*world, "/assets/a1-preview.jpg", Bytes{1});
  add_world_file(*world, "/assets/a1-issue.jpg", Bytes{2});
  add_world_file(*world, "/assets/a10-preview.jpg", Bytes{3});
  add_world_file(*world, "/assets/a1-preview.png", Bytes{4});
  EXPECT_FALSE(world_file(*world, "/assets/a1-preview.jpg").has_value());
  EXPECT_EQ(**world_file(*world, "/assets/a1-preview.png"), (Bytes{4}));
  EXPECT_EQ(**world_file(*world, "/assets/a1-issue.jpg"), (Bytes{2}));
  EXPECT_EQ(**world_file(*world, "/assets/a10-preview.jpg"), (Bytes{3}));
  add_world_file(*world, "/assets/a1-preview.jpg", Bytes{5});
  EXPECT_FALSE(world_file(*world, "/assets/a1-preview.png").has_value());
}

TEST(FrameText, TextItemsAreFoundInNestedGroupsInDepthFirstOrder) {
  auto text = [](std::string s) {
    FrameItem i;
    i.kind = FrameItem::Kind::Text;
    i.text.text = std::move(s);
    return i;
  };
  auto group = [](std::vector<FrameItem> items) {
    FrameItem i;
    i.kind = FrameItem::Kind::Group;
    i.group.items = std::move(items);
    return i;
  };
  FrameItem shape, image;
  shape.kind = FrameItem::Kind::Shape;
  image.kind = FrameItem::Kind::Image;

  Frame nested{{group({shape, group({text("a"), image, group({text("b")})}), text("c")}),
                group({text("d")})}};
  std::vector<std::string> got;
  for (const TextItem* t : collect_frame_text_items(nested)) got.push_back(t->text);
  EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c", "d"}));

  Frame no_text{{shape, group({image, shape}), image}};
  EXPECT_TRUE(collect_frame_text_items(no_text).empty());

  // The list-filling form appends.
  std::vector<const TextItem*> out;
  collect_frame_text_items(nested, out);
  collect_frame_text_items(nested, out);
  EXPECT_EQ(out.size(), 8u);
}

}  // namespace
}  // namespace quorvane
