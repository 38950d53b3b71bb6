// The GPU probe: the verdict over the render nodes found, and the reading of a tree of files and
// links that imitates /dev/dri and /sys/class/drm.
#include "platform/gpu_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/render_nodes.h"
#include "support/files.h"

namespace tovika::platform {
namespace {

namespace fs = std::filesystem;

TEST(JudgeRenderNodes, HardwareOnlyForAUsableNodeOfAHardwareDriver) {
  struct Case {
    const char* what;
    std::vector<RenderNode> nodes;
    bool hardware;
    std::string node;
    std::string detail;
  };
  const Case cases[] = {
      {"no node", {}, false, "", "no render node"},
      {"an Intel GPU", {{"renderD128", "i915", true}}, true, "renderD128", "i915 on renderD128"},
      {"only a virtual GEM node",
       {{"renderD128", "vgem", true}},
       false,
       "",
       "no hardware render node (vgem on renderD128)"},
      {"a hardware node this user may not open",
       {{"renderD128", "amdgpu", false}},
       false,
       "",
       "renderD128 (amdgpu) cannot be opened"},
      {"a node whose driver is unknown",
       {{"renderD128", "", true}},
       false,
       "",
       "no hardware render node (unknown driver on renderD128)"},
      {"the GPU behind a virtual display",
       {{"renderD128", "evdi", true}, {"renderD129", "amdgpu", true}},
       true,
       "renderD129",
       "amdgpu on renderD129"},
      {"the lowest number first, not the listing order",
       {{"renderD129", "nouveau", true}, {"renderD128", "i915", true}},
       true,
       "renderD128",
       "i915 on renderD128"},
      {"numbers, not letters: 99 < 128",
       {{"renderD128", "i915", true}, {"renderD99", "xe", true}},
       true,
       "renderD99",
       "xe on renderD99"},
      {"a locked GPU and a usable one",
       {{"renderD128", "i915", false}, {"renderD129", "nvidia", true}},
       true,
       "renderD129",
       "nvidia on renderD129"},
      {"a locked GPU beside a virtual one",
       {{"renderD128", "vkms", true}, {"renderD129", "radeon", false}},
       false,
       "",
       "renderD129 (radeon) cannot be opened"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const GpuVerdict v = judge_render_nodes(c.nodes);
    EXPECT_EQ(v.hardware, c.hardware);
    EXPECT_EQ(v.node, c.node);
    EXPECT_EQ(v.detail, c.detail);
    if (v.hardware) {
      EXPECT_FALSE(software_render_driver(v.driver));
    }
  }
}

// A root folder with dev/dri and sys/class/drm as the kernel lays them out: the class entry a link
// into the device tree, `device` a link to the device, `driver` a link into the bus's drivers.
class FakeDrmTree : public ::testing::Test {
 protected:
  testing::TempDir dir{"drm"};
  const fs::path& root() const { return dir.path(); }

  void node(const std::string& name, const std::string& driver) {
    testing::write_file(root() / "dev/dri" / name, "");
    const fs::path device = root() / "sys/devices/pci0000:00/0000:00:02.0";
    const fs::path drm = device / "drm" / name;
    fs::create_directories(drm);
    fs::create_directories(root() / "sys/class/drm");
    fs::create_symlink("../../devices/pci0000:00/0000:00:02.0/drm/" + name, root() / "sys/class/drm" / name);
    if (!fs::exists(drm / "device")) fs::create_directory_symlink("../../../0000:00:02.0", drm / "device");
    if (!driver.empty() && !fs::is_symlink(device / "driver"))
      fs::create_directory_symlink("../../../bus/pci/drivers/" + driver, device / "driver");
  }
};

TEST_F(FakeDrmTree, ReadsTheNodesTheirDriversAndWhetherTheyOpen) {
  node("renderD128", "i915");
  testing::write_file(root() / "dev/dri/card0", "");                   // a display node: not a render node
  fs::create_directories(root() / "dev/dri/by-path");                  // nor the folder of links
  fs::create_symlink("renderD128", root() / "dev/dri/renderD");        // nor a name without a number
  fs::create_symlink("../../nowhere", root() / "dev/dri/renderD130");  // listed, cannot be opened
  fs::create_directory(root() / "dev/dri/renderD131");                 // a folder cannot be opened either

  std::vector<RenderNode> nodes = render_nodes(root());
  std::sort(nodes.begin(), nodes.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[0].name, "renderD128");
  EXPECT_EQ(nodes[0].driver, "i915");
  EXPECT_TRUE(nodes[0].usable);
  EXPECT_EQ(nodes[1].name, "renderD130");
  EXPECT_EQ(nodes[1].driver, "");
  EXPECT_FALSE(nodes[1].usable);
  EXPECT_FALSE(nodes[2].usable);

  const GpuVerdict v = judge_render_nodes(nodes);
  EXPECT_TRUE(v.hardware);
  EXPECT_EQ(v.detail, "i915 on renderD128");
}

TEST_F(FakeDrmTree, AVirtualGemNodeAloneIsSoftware) {
  node("renderD128", "vgem");
  const GpuVerdict v = judge_render_nodes(render_nodes(root()));
  EXPECT_FALSE(v.hardware);
  EXPECT_EQ(v.detail, "no hardware render node (vgem on renderD128)");
}

TEST_F(FakeDrmTree, NoDriFolderOrNoDriverLinkIsSoftware) {
  EXPECT_TRUE(render_nodes(root()).empty());
  EXPECT_EQ(judge_render_nodes(render_nodes(root() / "missing")).detail, "no render node");
  node("renderD128", "");  // sysfs without the driver link
  const auto nodes = render_nodes(root());
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0].driver, "");
  EXPECT_FALSE(judge_render_nodes(nodes).hardware);
}

}  // namespace
}  // namespace tovika::platform
