// The pet's remembered place: the placement rule over current monitors, and what window-state.json
// opens as (good, damaged, another layout) and saves.
#include <gtest/gtest.h>

#include "core/json_store.h"
#include "features/window_place.h"
#include "support/core_fixture.h"
#include "support/files.h"

namespace tovika {
namespace {

using testing::CoreTest;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// 1920×1080 at the origin with a 40-pixel panel at the bottom; 1280×1024 to its right, no panel,
// scale 2 (its logical size, as GDK reports it).
MonitorArea left_monitor() { return {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0, "HDMI-1"}; }
// It covers x from 1920 to 3200 and y from 0 to 1024. Its work area ends 16 pixels above the left
// one's 1040, so the lowest allowed position depends on the monitor chosen.
MonitorArea right_monitor() { return {{1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}, 2.0, "DP-1"}; }

// True when one single work area holds the whole window. Touching edges count as inside, and a
// window spread over two adjoining areas does not pass.
bool fully_inside_a_workarea(const PlaceRect& w, const std::vector<MonitorArea>& monitors) {
  for (const auto& m : monitors) {
    const auto& a = m.workarea;
    if (w.x >= a.x && w.y >= a.y && w.x + w.width <= a.x + a.width && w.y + w.height <= a.y + a.height) return true;
  }
  return false;
}

TEST(KeepOnScreen, Table) {
  const std::vector<MonitorArea> both{left_monitor(), right_monitor()};
  const std::vector<MonitorArea> left_only{left_monitor()};
  struct Case {
    const char* name;
    PlaceRect window;
    std::vector<MonitorArea> monitors;
    PlaceRect expected;
  };
  // A 300×300 window fits the left work area with x in 0..1620 and y in 0..740, and the right one
  // with x in 1920..2900 and y in 0..724. The straddling window at x 1700 has 220 pixels on the
  // left monitor and 80 on the right, so it goes to 1620; at 1850 the split is 70 to 230, so it
  // goes to 1920. A window 2500 wide cannot fit 1920, and then the top-left corner wins over the
  // far edges.
  const Case cases[] = {
      {"inside the first monitor: kept", {100, 200, 300, 300}, both, {100, 200, 300, 300}},
      {"inside the second monitor: kept", {2500, 600, 300, 300}, both, {2500, 600, 300, 300}},
      {"touching the work area's edges: kept", {1620, 740, 300, 300}, both, {1620, 740, 300, 300}},
      {"on a removed monitor: nearest one, at its edge", {2500, 600, 300, 300}, left_only, {1620, 600, 300, 300}},
      {"far below every monitor: nearest corner", {5000, 9000, 300, 300}, both, {2900, 724, 300, 300}},
      {"far above-left: the first monitor's corner", {-8000, -8000, 300, 300}, both, {0, 0, 300, 300}},
      {"straddling, mostly on the first: into the first", {1700, 100, 300, 300}, both, {1620, 100, 300, 300}},
      {"straddling, mostly on the second: into the second", {1850, 100, 300, 300}, both, {1920, 100, 300, 300}},
      {"under the bottom panel: lifted above it", {500, 900, 300, 300}, both, {500, 740, 300, 300}},
      {"partly off the left edge after a drag: snapped in", {-120, 300, 300, 300}, both, {0, 300, 300, 300}},
      {"below the second monitor, which is taller than the first's work area",
       {2000, 900, 300, 300},
       both,
       {2000, 724, 300, 300}},
      {"larger than the work area: its top-left corner", {300, 300, 2500, 1200}, left_only, {0, 0, 2500, 1200}},
      {"no monitors known: stays", {-5000, 70, 300, 300}, {}, {-5000, 70, 300, 300}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PlaceRect got = keep_on_screen(c.window, c.monitors);
    EXPECT_EQ(got, c.expected);
    // Leaves out the two cases where no full fit is possible: no monitors, and the window 2500
    // wide. 1280 is the width of the narrower work area.
    if (!c.monitors.empty() && c.window.width <= 1280) {
      EXPECT_TRUE(fully_inside_a_workarea(got, c.monitors));
    }
  }
}

TEST(KeepOnScreen, PanelAtTheTopAndLeftOfAWorkArea) {
  // A top bar of 32 and a dock of 64 on the left.
  const std::vector<MonitorArea> monitors{{{0, 0, 1366, 768}, {64, 32, 1302, 736}, 1.0, ""}};
  // The window starts under both the bar and the dock, so both coordinates move: x from 10 to 64
  // and y from 10 to 32. The next check shows that the resulting corner is itself left alone.
  EXPECT_EQ(keep_on_screen({10, 10, 200, 200}, monitors), (PlaceRect{64, 32, 200, 200}));
  EXPECT_EQ(keep_on_screen({64, 32, 200, 200}, monitors), (PlaceRect{64, 32, 200, 200}));
}

TEST(RestoredPlace, Table) {
  const std::vector<MonitorArea> both{left_monitor(), right_monitor()};
  // The second monitor now sits left of the first, which moved right.
  const std::vector<MonitorArea> swapped{{{1280, 0, 1920, 1080}, {1280, 0, 1920, 1040}, 1.0, "HDMI-1"},
                                         {{0, 0, 1280, 1024}, {0, 0, 1280, 1024}, 2.0, "DP-1"}};
  // Has no DP-1, so a place saved there finds no monitor to follow.
  const std::vector<MonitorArea> small{{{0, 0, 800, 600}, {0, 0, 800, 600}, 1.0, "Virtual-1"}};
  struct Case {
    const char* name;
    std::optional<SavedPlace> saved;
    std::vector<MonitorArea> monitors;
    // Empty means that the window is not to be moved at all, which differs from a rectangle equal
    // to its present place.
    std::optional<PlaceRect> expected;
  };
  // A place moves along with its named monitor. Saved at x 2100 on DP-1, which began at 1920, it
  // lies 180 pixels in; DP-1 now begins at 0, so the result is 180. Without a match the saved
  // coordinates are just pulled on screen: on the 800×600 monitor a 250-pixel window ends at 800 -
  // 250 = 550 and 600 - 250 = 350. The coordinate bound lands at 3200 - 250 = 2950.
  const Case cases[] = {
      {"nothing saved: the window stays where it starts", std::nullopt, both, std::nullopt},
      {"saved on a current monitor: the same place", SavedPlace{400, 300, {0, 0, 1920, 1080}, "HDMI-1"}, both,
       PlaceRect{400, 300, 250, 250}},
      {"saved on the scale-2 monitor: same place, same logical size",
       SavedPlace{2100, 500, {1920, 0, 1280, 1024}, "DP-1"}, both, PlaceRect{2100, 500, 250, 250}},
      {"the saved monitor moved: the pet moves with it", SavedPlace{2100, 500, {1920, 0, 1280, 1024}, "DP-1"}, swapped,
       PlaceRect{180, 500, 250, 250}},
      {"the saved monitor is gone, the screen is smaller: nearest corner",
       SavedPlace{2100, 900, {1920, 0, 1280, 1024}, "DP-1"}, small, PlaceRect{550, 350, 250, 250}},
      {"a saved monitor without a name: found by nothing, the place is kept on screen",
       SavedPlace{400, 300, {5000, 5000, 100, 100}, ""}, both, PlaceRect{400, 300, 250, 250}},
      {"at the coordinate bound: on screen", SavedPlace{kMaxPlaceCoordinate, -kMaxPlaceCoordinate, {}, ""}, both,
       PlaceRect{2950, 0, 250, 250}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The saved place holds a position and a monitor but no size, so the caller passes the
    // window's current 250×250.
    EXPECT_EQ(restored_place(c.saved, 250, 250, c.monitors), c.expected);
  }
}

class WindowStateFile : public CoreTest {
 protected:
  std::filesystem::path file() const { return dir_.path() / kWindowStateFile; }
};

TEST_F(WindowStateFile, MissingFileHasNoPlace) {
  JsonStore* store = stores_.open(kWindowStateFile);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(read_saved_place(*store), std::nullopt);
  // Opening the store and reading from it must not create the file.
  EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(WindowStateFile, SavedPlaceReadsBackAndSettingsAreUntouched) {
  write_file(dir_.path() / "settings.json", "{\"x\": 1}\n");
  JsonStore* store = stores_.open(kWindowStateFile);
  ASSERT_NE(store, nullptr);
  // Negative coordinates are valid: this monitor lies left of the origin and below it, spanning x
  // from -1280 to 0 and y from 1080 to 2104, and the place is inside it.
  const SavedPlace place{-300, 1200, {-1280, 1080, 1280, 1024}, "DP-2"};
  ASSERT_TRUE(save_place(*store, place));
  EXPECT_EQ(read_file(dir_.path() / "settings.json"), "{\"x\": 1}\n");

  // A second set of stores over the same folder, so the check rests on what reached the disk and
  // not on what the first store holds in memory.
  JsonStores again(dir_.path());
  JsonStore* reopened = again.open(kWindowStateFile);
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(read_saved_place(*reopened), place);
  const auto text = read_file(file());
  // The space after the colon is part of the match, so the spaced layout of the file is pinned
  // along with the name.
  EXPECT_NE(text.find("\"name\": \"DP-2\""), std::string::npos) << text;
}

TEST_F(WindowStateFile, DamagedFilesHaveNoPlaceAndTheNextSaveReplacesThem) {
  struct Case {
    const char* name;
    std::string text;
  };
  // Each text must give no place at all, not a partly filled one. -2147483648 fits a 32-bit
  // integer and is still refused, so the coordinate bound decides, not the type. 1e300 fits no
  // integer type, so the range has to be checked before converting. 10.5 is refused, not rounded.
  const Case cases[] = {
      {"not JSON", "{\"pet\": {\"x\": 1,"},
      {"an array", "[1, 2]"},
      {"pet is a string", R"({"pet": "left"})"},
      {"x is a string", R"({"pet": {"x": "10", "y": 20}})"},
      {"y missing", R"({"pet": {"x": 10}})"},
      {"x is null", R"({"pet": {"x": null, "y": 20}})"},
      {"x is a bool", R"({"pet": {"x": true, "y": 20}})"},
      {"huge x", R"({"pet": {"x": 1e300, "y": 20}})"},
      {"huge integer y", R"({"pet": {"x": 1, "y": 99999999999999999999}})"},
      {"beyond the bound", R"({"pet": {"x": 1000001, "y": 20}})"},
      {"far negative", R"({"pet": {"x": -2147483648, "y": 20}})"},
      {"a fraction", R"({"pet": {"x": 10.5, "y": 20}})"},
      {"another layout", R"({"window": {"left": 10, "top": 20}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder for each case, so the place saved at the end of one cannot be read by the next.
    TempDir dir;
    write_file(dir.path() / kWindowStateFile, c.text);
    JsonStores stores(dir.path());
    JsonStore* store = stores.open(kWindowStateFile);
    // Damaged content still yields a usable store; the damage shows just as a missing place.
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(read_saved_place(*store), std::nullopt);
    // Nothing saved: the window keeps its start-up place.
    EXPECT_EQ(restored_place(read_saved_place(*store), 200, 200, {left_monitor()}), std::nullopt);
    // The save must also get past leftovers of the wrong shape, such as a top-level array or a
    // "pet" that is a string.
    ASSERT_TRUE(save_place(*store, {10, 20, {0, 0, 1920, 1080}, ""}));
    JsonStores again(dir.path());
    EXPECT_EQ(read_saved_place(*again.open(kWindowStateFile)), (SavedPlace{10, 20, {0, 0, 1920, 1080}, ""}));
  }
}

TEST_F(WindowStateFile, AWholeFloatAndADamagedMonitorStillGiveThePlace) {
  // 10.0 has no fractional part and is accepted as 10, unlike 10.5 above. The monitor's x and name
  // have the wrong types, which costs the monitor but not the position.
  write_file(file(), R"({"pet": {"x": 10.0, "y": 20, "monitor": {"x": "a", "name": 5}}})");
  JsonStore* store = stores_.open(kWindowStateFile);
  ASSERT_NE(store, nullptr);
  // The unreadable monitor comes back as an empty rectangle and an empty name, so restoring can
  // still use the coordinates.
  EXPECT_EQ(read_saved_place(*store), (SavedPlace{10, 20, {}, ""}));
}

}  // namespace
}  // namespace tovika
