// Where a transparent window takes the pointer: the drawn cells of a picture, in logical pixels.
#include "shell/hit_shape.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <optional>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace tovika::shell {

void PrintTo(const HitRect& r, std::ostream* os) {
  *os << "{" << r.x << "," << r.y << " " << r.width << "x" << r.height << "}";
}

namespace {

struct Fill {
  int x, y, width, height;  // device pixels
  std::uint32_t alpha = 255;
};

struct Case {
  std::string name;
  int width, height, scale;  // the picture in device pixels
  std::vector<Fill> fills;
  std::vector<HitRect> expected;
  int padding = 0;  // 32-bit words past each row's end, filled with opaque pixels
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Premultiplied ARGB words, fully transparent but for the fills; the row padding is opaque, so a
// scan that reads past a row's width shows.
std::vector<std::uint32_t> picture(const Case& c) {
  const int words = c.width + c.padding;
  std::vector<std::uint32_t> px(static_cast<std::size_t>(words) * c.height, 0);
  for (int y = 0; y < c.height; ++y)
    for (int x = c.width; x < words; ++x) px[static_cast<std::size_t>(y) * words + x] = 0xff000000u;
  for (const Fill& f : c.fills)
    for (int y = f.y; y < f.y + f.height; ++y)
      for (int x = f.x; x < f.x + f.width; ++x)
        px[static_cast<std::size_t>(y) * words + x] = (f.alpha << 24) | 0x102030u;
  return px;
}

class HitShape : public ::testing::TestWithParam<Case> {};

TEST_P(HitShape, CoversTheDrawnCells) {
  const Case& c = GetParam();
  const auto px = picture(c);
  AlphaPicture p{reinterpret_cast<const std::uint8_t*>(px.data()), c.width, c.height, (c.width + c.padding) * 4};
  EXPECT_EQ(hit_shape(p, c.scale), c.expected);
}

// The pet window's size: 320 × 360 logical pixels.
INSTANTIATE_TEST_SUITE_P(
    Pictures, HitShape,
    ::testing::Values(Case{"NothingDrawn", 320, 360, 1, {}, {}},
                      Case{"FaintPixelsAreSeenThrough", 320, 360, 1, {{10, 10, 50, 50, 31}}, {}},
                      Case{"TheFaintestCountingAlpha", 320, 360, 1, {{10, 10, 1, 1, 32}}, {{8, 8, 4, 4}}},
                      Case{"OnePixelTakesItsCell", 320, 360, 1, {{5, 6, 1, 1}}, {{4, 4, 4, 4}}},
                      // The character alone: one block, its edges out to the cells' lines, rows joined.
                      Case{"CharacterAlone", 320, 360, 1, {{95, 190, 130, 150}}, {{92, 188, 136, 152}}},
                      Case{"OnlyTheBubbleVisible", 320, 360, 1, {{37, 20, 246, 140}}, {{36, 20, 248, 140}}},
                      Case{"BubbleAboveTheCharacter",
                           320,
                           360,
                           1,
                           {{37, 20, 246, 140}, {95, 190, 130, 150}},
                           {{36, 20, 248, 140}, {92, 188, 136, 152}}},
                      // A badge narrower than the character right on top of it: two rectangles, not one box
                      // (the row of cells they share belongs to the wider run).
                      Case{"BadgeOnTheCharacter",
                           320,
                           360,
                           1,
                           {{130, 160, 60, 30}, {96, 190, 128, 150}},
                           {{128, 160, 64, 28}, {96, 188, 128, 152}}},
                      // Two legs, then the body across them: the legs' runs stay apart above the joined row.
                      Case{"TwoRunsInARow",
                           100,
                           40,
                           1,
                           {{0, 0, 8, 20}, {40, 0, 8, 20}, {0, 20, 48, 20}},
                           {{0, 0, 8, 20}, {40, 0, 8, 20}, {0, 20, 48, 20}}},
                      // Device pixels at scale 2: the same logical shapes, cells of 8 device pixels.
                      Case{"ScaleTwo", 640, 720, 2, {{190, 380, 260, 300}}, {{92, 188, 136, 152}}},
                      Case{"ScaleTwoOneDevicePixel", 640, 720, 2, {{15, 9, 1, 1}}, {{4, 4, 4, 4}}},
                      Case{"ScaleThree", 960, 1080, 3, {{111, 111, 3, 3}}, {{36, 36, 4, 4}}},
                      // Cells cut by the picture's edge end there.
                      Case{"PartCellAtTheEdges", 10, 10, 1, {{9, 9, 1, 1}}, {{8, 8, 2, 2}}},
                      Case{"OddDeviceSizeAtScaleTwo", 7, 7, 2, {{6, 6, 1, 1}}, {{0, 0, 4, 4}}},
                      Case{"EverythingDrawn", 320, 360, 1, {{0, 0, 320, 360}}, {{0, 0, 320, 360}}},
                      Case{"RowPaddingIsNotPicture", 30, 20, 1, {}, {}, 3}),
    [](const auto& info) { return info.param.name; });

TEST(HitShapeInput, UnusablePicturesHaveNoShape) {
  std::vector<std::uint32_t> px(16 * 16, 0xff000000u);
  const auto* data = reinterpret_cast<const std::uint8_t*>(px.data());
  EXPECT_EQ(hit_shape({data, 16, 16, 64}, 1).size(), 1u) << "the picture below is usable as it is";
  EXPECT_TRUE(hit_shape({nullptr, 16, 16, 64}, 1).empty());
  EXPECT_TRUE(hit_shape({data, 0, 16, 64}, 1).empty());
  EXPECT_TRUE(hit_shape({data, 16, -1, 64}, 1).empty());
  EXPECT_TRUE(hit_shape({data, 16, 16, 60}, 1).empty()) << "a stride shorter than a row";
  EXPECT_TRUE(hit_shape({data, 16, 16, 64}, 0).empty());
  EXPECT_TRUE(hit_shape({data, 16, 16, 64}, 1, 0).empty()) << "no cell size";
}

// A picture changing a little at a time, as a pet's window does: a body that breathes, a blinking
// eye, a walk, a bubble that comes and goes, a faint shadow; every step is checked against
// scanning and comparing the whole pictures.
struct Frames {
  int width, height, scale, padding;
  std::uint32_t seed;
};

class ChangingPicture : public ::testing::TestWithParam<Frames> {};

TEST_P(ChangingPicture, ChangedBoxesAndRescannedCellsMatchTheWholePictures) {
  const Frames f = GetParam();
  const int words = f.width + f.padding;
  std::uint32_t state = f.seed;
  auto next = [&state](int n) {
    state = state * 1664525u + 1013904223u;
    return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(n));
  };
  auto draw = [&](int step) {
    std::vector<std::uint32_t> px(static_cast<std::size_t>(words) * f.height, 0);
    for (int y = 0; y < f.height; ++y)
      for (int x = f.width; x < words; ++x) px[static_cast<std::size_t>(y) * words + x] = 0xff000000u;
    auto fill = [&](int x0, int y0, int w, int h, std::uint32_t argb) {
      for (int y = std::max(y0, 0); y < std::min(y0 + h, f.height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x0 + w, f.width); ++x)
          px[static_cast<std::size_t>(y) * words + x] = argb;
    };
    const int breath = step % 4, walk = (step / 3) * f.scale + next(3);
    fill(f.width / 4 + walk, f.height / 2 - breath, f.width / 3, f.height / 3 + breath, 0xffa9815cu);
    if (step % 5 != 2) fill(f.width / 3 + walk, f.height / 2 + 4, 3 * f.scale, 3 * f.scale, 0xff202020u);  // the eye
    if (step % 7 < 3) fill(f.width / 8, f.height / 16, f.width / 2, f.height / 5, 0xfffafafau);            // a bubble
    fill(f.width / 4 + walk, f.height - 3 * f.scale, f.width / 3, 2 * f.scale,
         (20u + 5u * static_cast<std::uint32_t>(next(4))) << 24);
    return px;
  };
  auto picture = [&](const std::vector<std::uint32_t>& px) {
    return AlphaPicture{reinterpret_cast<const std::uint8_t*>(px.data()), f.width, f.height, words * 4};
  };
  HitCells cells;
  auto before = draw(0);
  cells.scan(picture(before), f.scale);
  ASSERT_EQ(cells.rects(), hit_shape(picture(before), f.scale));
  for (int step = 1; step < 40; ++step) {
    auto after = draw(step);
    // Sometimes the whole window is asked about, sometimes one of its halves.
    HitRect within{0, 0, f.width, f.height};
    if (step % 3 == 1) within = {0, 0, f.width, f.height / 2};
    if (step % 3 == 2) within = {0, f.height / 2, f.width, f.height - f.height / 2};
    const HitRect box = changed_box(picture(before), picture(after), within);
    int differing = 0;
    bool top = false, bottom = false, left = false, right = false;
    for (int y = within.y; y < within.y + within.height; ++y)
      for (int x = 0; x < f.width; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * words + x;
        if (before[i] == after[i]) continue;
        ++differing;
        ASSERT_TRUE(x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height)
            << "step " << step << ": pixel " << x << "," << y << " changed outside the box";
        top = top || y == box.y;
        bottom = bottom || y == box.y + box.height - 1;
        left = left || x == box.x;
        right = right || x == box.x + box.width - 1;
      }
    if (differing == 0) {
      EXPECT_EQ(box.width * box.height, 0) << "step " << step;
    } else {
      EXPECT_TRUE(top && bottom && left && right) << "step " << step << ": the box is wider than the change";
    }
    // What is shown follows within the asked half only; the other half is asked about next time.
    for (int y = box.y; y < box.y + box.height; ++y)
      for (int x = box.x; x < box.x + box.width; ++x)
        before[static_cast<std::size_t>(y) * words + x] = after[static_cast<std::size_t>(y) * words + x];
    if (box.width > 0) cells.scan(picture(before), f.scale, box);
    EXPECT_EQ(cells.rects(), hit_shape(picture(before), f.scale)) << "step " << step;
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, ChangingPicture,
                         ::testing::Values(Frames{320, 360, 1, 0, 1u}, Frames{640, 720, 2, 3, 7u},
                                           Frames{161, 181, 1, 2, 42u}, Frames{483, 541, 3, 0, 9u}));

TEST(HitCells, APictureOfAnotherSizeOrScaleIsScannedWhole) {
  std::vector<std::uint32_t> small(32 * 32, 0), large(64 * 64, 0);
  small[5 * 32 + 5] = 0xff000000u;
  large[40 * 64 + 40] = 0xff000000u;
  const AlphaPicture a{reinterpret_cast<const std::uint8_t*>(small.data()), 32, 32, 32 * 4};
  const AlphaPicture b{reinterpret_cast<const std::uint8_t*>(large.data()), 64, 64, 64 * 4};
  HitCells cells;
  cells.scan(a, 1);
  EXPECT_EQ(cells.rects(), (std::vector<HitRect>{{4, 4, 4, 4}}));
  cells.scan(b, 1, {0, 0, 1, 1});  // the box names nothing drawn, but the size is new
  EXPECT_EQ(cells.rects(), (std::vector<HitRect>{{40, 40, 4, 4}}));
  cells.scan(b, 2, {0, 0, 1, 1});  // the same pixels at scale 2
  EXPECT_EQ(cells.rects(), (std::vector<HitRect>{{20, 20, 4, 4}}));
  cells.scan({nullptr, 64, 64, 256}, 1, {0, 0, 64, 64});
  EXPECT_TRUE(cells.rects().empty()) << "an unusable picture has no cells";
}

TEST(ChangedBox, OtherSizesAndBoxesBeyondThePicture) {
  std::vector<std::uint32_t> a(20 * 10, 0), b(20 * 10, 0), c(10 * 20, 0);
  const AlphaPicture pa{reinterpret_cast<const std::uint8_t*>(a.data()), 20, 10, 80};
  const AlphaPicture pb{reinterpret_cast<const std::uint8_t*>(b.data()), 20, 10, 80};
  const AlphaPicture pc{reinterpret_cast<const std::uint8_t*>(c.data()), 10, 20, 40};
  EXPECT_EQ(changed_box(pa, pb, {-5, -5, 100, 100}), (HitRect{})) << "equal pictures";
  b[9 * 20 + 19] = 1;
  EXPECT_EQ(changed_box(pa, pb, {-5, -5, 100, 100}), (HitRect{19, 9, 1, 1})) << "the last pixel";
  EXPECT_EQ(changed_box(pa, pb, {0, 0, 19, 10}), (HitRect{})) << "outside what was asked";
  EXPECT_EQ(changed_box(pa, pc, {2, 3, 100, 4}), (HitRect{2, 3, 8, 4})) << "another size: all that was asked";
  EXPECT_EQ(changed_box({}, pb, {0, 0, 5, 5}), (HitRect{0, 0, 5, 5})) << "nothing before";
  EXPECT_EQ(changed_box(pa, {}, {0, 0, 5, 5}), (HitRect{})) << "nothing after";
}

// Every drawn cell of `drawn` takes the pointer in `applied`.
bool covers(const std::vector<HitRect>& applied, const std::vector<HitRect>& drawn) {
  for (const HitRect& d : drawn)
    for (int y = d.y; y < d.y + d.height; y += 2)
      for (int x = d.x; x < d.x + d.width; x += 2) {
        bool in = false;
        for (const HitRect& a : applied) in = in || (x >= a.x && x < a.x + a.width && y >= a.y && y < a.y + a.height);
        if (!in) return false;
      }
  return true;
}

constexpr int kW = 320, kH = 360;
const std::vector<HitRect> kCharacter{{92, 188, 136, 152}};

// What a new picture changes at once: a drawing beyond the shape, never a drawing within it.
TEST(HitShapeKeeper, GrowsAtOnceAndNeverForADrawingItCovers) {
  const std::vector<HitRect> bubble_and_character{{36, 20, 248, 140}, {92, 188, 136, 152}};
  struct Row {
    const char* what;
    std::vector<HitRect> first, next;
    bool changes;
  };
  const std::vector<Row> rows{
      {"the same", kCharacter, kCharacter, false},
      {"nothing, nothing", {}, {}, false},
      {"breathing out by a cell", kCharacter, {{96, 192, 128, 148}}, false},
      {"smaller by two cells (trimmed later)", kCharacter, {{100, 196, 120, 144}}, false},
      {"the bubble goes (trimmed later)", bubble_and_character, kCharacter, false},
      {"the page empties (trimmed later)", kCharacter, {}, false},
      {"breathing in beyond it", kCharacter, {{92, 184, 136, 156}}, true},
      {"a step to the right", kCharacter, {{96, 188, 136, 152}}, true},
      {"the bubble comes", kCharacter, bubble_and_character, true},
      {"cut by the window's edge", {{316, 356, 4, 4}}, {{316, 358, 4, 2}}, false},
  };
  for (const Row& r : rows) {
    HitShapeKeeper keeper;
    auto first = keeper.update(r.first, kW, kH, 0);
    ASSERT_TRUE(first) << r.what << ": the first picture gives the first shape";
    EXPECT_EQ(*first, r.first) << r.what;
    auto next = keeper.update(r.next, kW, kH, 40);
    EXPECT_EQ(next.has_value(), r.changes) << r.what;
    if (next) {
      EXPECT_TRUE(covers(*next, r.next)) << r.what;
      // Added to the shape there was.
      EXPECT_TRUE(covers(*next, r.first)) << r.what;
    }
  }
}

// A shape wider than the drawing is trimmed once it has been so for the settle time, to what was
// drawn in about that time; also without new pictures, through tick.
TEST(HitShapeKeeper, TrimsAWideShapeAfterTheSettleTime) {
  const std::vector<HitRect> smaller{{100, 196, 120, 144}};
  for (bool with_pictures : {true, false}) {
    SCOPED_TRACE(with_pictures ? "pictures go on" : "no picture after the change");
    HitShapeKeeper keeper(kHitCell, 2000);
    ASSERT_TRUE(keeper.update(kCharacter, kW, kH, 0));
    EXPECT_FALSE(keeper.update(smaller, kW, kH, 100));
    ASSERT_TRUE(keeper.next_tick_ms());
    std::optional<std::vector<HitRect>> trimmed;
    std::int64_t at = 100;
    while (!trimmed && at < 10'000) {
      at += 100;
      trimmed = with_pictures ? keeper.update(smaller, kW, kH, at) : keeper.tick(at);
      if (!with_pictures && !trimmed) EXPECT_TRUE(keeper.next_tick_ms()) << "the keeper stopped looking at " << at;
    }
    ASSERT_TRUE(trimmed) << "never trimmed";
    EXPECT_GE(at, 2100) << "trimmed before the settle time";
    EXPECT_LE(at, 4100 + 100) << "trimmed later than two settle times";
    // Trimmed to what was drawn recently: while the old shape was still drawn within it, to the
    // union; in the end to the drawing alone, and then the keeper rests.
    while (keeper.next_tick_ms() && at < 20'000) {
      at += 100;
      if (auto s = with_pictures ? keeper.update(smaller, kW, kH, at) : keeper.tick(at)) trimmed = s;
    }
    EXPECT_EQ(*trimmed, smaller);
    EXPECT_FALSE(keeper.next_tick_ms());
  }
}

// A breathing pet (the drawing grows and shrinks by a few pixels every 3.2 s, ten pictures a
// second) keeps one shape after its first breath; a walk asks for a new shape every few pictures,
// never leaves a drawn cell outside the shape, and the place it left is freed afterwards.
TEST(HitShapeKeeper, ASeldomChangedShapeFollowsBreathAndWalk) {
  HitShapeKeeper keeper;
  int changes = 0;
  std::vector<HitRect> applied;
  auto picture = [&](const std::vector<HitRect>& drawn, std::int64_t at) {
    if (auto s = keeper.update(drawn, kW, kH, at)) {
      applied = *s;
      ++changes;
    }
    EXPECT_TRUE(covers(applied, drawn)) << "a drawn part does not take the pointer at " << at;
  };
  auto breath = [](int x, std::int64_t at) {
    const double phase = static_cast<double>(at % 3200) / 3200.0;
    const int grow = static_cast<int>(3.0 * (phase < 0.5 ? phase * 2 : (1 - phase) * 2));
    return std::vector<HitRect>{{x - grow, 188 - 2 * grow, 136 + 2 * grow, 152 + 2 * grow}};
  };
  std::int64_t at = 0;
  for (; at < 20'000; at += 100) picture(breath(92, at), at);
  EXPECT_LE(changes, 3) << "breathing changed the shape " << changes << " times in 20 s";

  // A walk of 64 px in 1.2 s at 60 pictures a second.
  changes = 0;
  for (int frame = 0; frame <= 72; ++frame, at += 16) picture(breath(92 + frame * 64 / 72, at), at);
  EXPECT_LE(changes, 10) << "the walk changed the shape " << changes << " times in 73 pictures";
  EXPECT_GE(changes, 1);
  // Breathing on at the new place: within two settle times the old place is free.
  for (const std::int64_t end = at + 4500; at < end; at += 100) picture(breath(156, at), at);
  for (const HitRect& r : applied) EXPECT_GE(r.x, 156 - 3 - 2 * kHitCell) << "the place left still takes the pointer";
}

TEST(HitShapeKeeper, AWindowOfAnotherSizeStartsOver) {
  HitShapeKeeper keeper;
  ASSERT_TRUE(keeper.update(kCharacter, kW, kH, 0));
  const std::vector<HitRect> half{{48, 96, 64, 76}};
  auto s = keeper.update(half, 160, 180, 50);
  ASSERT_TRUE(s);
  EXPECT_EQ(*s, half);
  EXPECT_FALSE(keeper.update(half, 0, 180, 60)) << "no window, no shape";
}

}  // namespace
}  // namespace tovika::shell
