// The pet's place through the shell's seams: restored before the first show, snapped back on
// screen and saved with its monitor when a drag ends, left alone when nothing is remembered.
#include <gtest/gtest.h>

#include "core/json_store.h"
#include "shell/pet_place.h"
#include "support/fakes.h"
#include "support/files.h"

namespace tovika::shell {
namespace {

using testing::TempDir;
using testing::write_file;

class PlacedWindow final : public Window {
 public:
  const std::string& label() const override { return label_; }
  bool is_visible() const override { return true; }
  void show() override {}
  void hide() override {}
  void unminimize() override {}
  void focus() override {}
  Status start_dragging() override { return ok_status(); }
  void set_size(int, int) override {}
  void set_keep_above(bool) override {}
  void assert_topmost() override {}
  void set_ignore_cursor_events(bool) override {}
  void set_skip_taskbar(bool) override {}
  void set_title(const std::string&) override {}
  double scale_factor() const override { return scale; }
  std::pair<int, int> inner_size() const override { return {physical_w, physical_h}; }
  Status popup_menu(const std::vector<MenuEntry>&, MenuCallback) override { return ok_status(); }
  void run_script(const std::string&) override {}
  std::optional<std::pair<int, int>> position() const override { return pos; }
  void move_to(int x, int y) override {
    pos = std::pair{x, y};
    ++moves;
  }

  std::string label_ = "main";
  double scale = 2.0;
  int physical_w = 640;  // 320 × 360 logical at scale 2
  int physical_h = 720;
  std::optional<std::pair<int, int>> pos = std::pair{10, 10};
  int moves = 0;
};

class ScreenFacilities final : public Facilities {
 public:
  Status create_tray(const TrayRequest&, MenuCallback) override { return ok_status(); }
  Status update_tray(const TrayRequest&) override { return ok_status(); }
  std::optional<IconImage> default_window_icon() override { return std::nullopt; }
  Status open_url(const std::string&) override { return ok_status(); }
  Autostart& autostart() override { return autostart_; }
  std::vector<MonitorArea> monitors() const override { return screens; }
  void exit(int) override {}

  std::vector<MonitorArea> screens{{{0, 0, 1280, 800}, {0, 0, 1280, 770}, 2.0, "eDP-1"}};
  testing::FakeAutostart autostart_;
};

class PetPlaceTest : public ::testing::Test {
 protected:
  JsonStore* store() { return stores_.open(kWindowStateFile); }
  TempDir dir_;
  JsonStores stores_{dir_.path()};
  PlacedWindow pet_;
  ScreenFacilities screen_;
};

TEST_F(PetPlaceTest, NothingRememberedLeavesTheWindowAndWritesNothing) {
  PetPlace place(store(), screen_);
  place.restore(pet_);
  EXPECT_EQ(pet_.moves, 0);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / kWindowStateFile));
}

TEST_F(PetPlaceTest, RestoresKeptOnScreenWithTheLogicalSize) {
  write_file(dir_.path() / kWindowStateFile, R"({"pet": {"x": 1200, "y": 100}})");
  PetPlace place(store(), screen_);
  place.restore(pet_);
  // 320 logical pixels wide: the right edge of the 1280-wide work area.
  EXPECT_EQ(pet_.pos, (std::pair{960, 100}));
}

TEST_F(PetPlaceTest, DragEndSnapsUnderThePanelEdgeAndSavesWithTheMonitor) {
  PetPlace place(store(), screen_);
  pet_.pos = std::pair{-50, 600};
  place.drag_ended(pet_);
  EXPECT_EQ(pet_.pos, (std::pair{0, 410}));  // 770 − 360: above the bottom panel
  JsonStores again(dir_.path());
  EXPECT_EQ(read_saved_place(*again.open(kWindowStateFile)), (SavedPlace{0, 410, {0, 0, 1280, 800}, "eDP-1"}));
}

TEST_F(PetPlaceTest, NoDataFolderAndNoPositionAreHarmless) {
  PetPlace without_store(nullptr, screen_);
  without_store.restore(pet_);
  without_store.save(pet_);
  EXPECT_EQ(pet_.moves, 0);
  pet_.pos.reset();
  PetPlace place(store(), screen_);
  place.drag_ended(pet_);
  EXPECT_EQ(pet_.moves, 0);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / kWindowStateFile));
}

}  // namespace
}  // namespace tovika::shell
