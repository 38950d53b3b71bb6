#include "platform/gpu_probe.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <limits>

namespace tovika::platform {

namespace {

// The number of "renderD<number>", for ordering; names without one go last.
long node_number(const std::string& name) {
  constexpr std::string_view prefix = "renderD";
  long n = -1;
  if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) {
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size();
    if (std::from_chars(first, last, n).ptr != last) n = -1;
  }
  return n < 0 ? std::numeric_limits<long>::max() : n;
}

std::string listed(const std::vector<RenderNode>& nodes) {
  std::string out;
  for (const auto& n : nodes) {
    if (!out.empty()) out += ", ";
    out += (n.driver.empty() ? std::string("unknown driver") : n.driver) + " on " + n.name;
  }
  return out;
}

}  // namespace

bool software_render_driver(std::string_view driver) {
  static constexpr std::string_view kSoftware[] = {"vgem",        "vkms",      "evdi",       "udl",       "gud",
                                                   "gm12u320",    "simpledrm", "ofdrm",      "bochs",     "cirrus",
                                                   "cirrus-qemu", "qxl",       "hyperv_drm", "vboxvideo", "bochs-drm"};
  return std::find(std::begin(kSoftware), std::end(kSoftware), driver) != std::end(kSoftware);
}

GpuVerdict judge_render_nodes(std::vector<RenderNode> nodes) {
  std::stable_sort(nodes.begin(), nodes.end(),
                   [](const RenderNode& a, const RenderNode& b) { return node_number(a.name) < node_number(b.name); });
  GpuVerdict verdict;
  if (nodes.empty()) {
    verdict.detail = "no render node";
    return verdict;
  }
  const RenderNode* locked = nullptr;  // a hardware node this process may not use
  for (const auto& n : nodes) {
    if (n.driver.empty() || software_render_driver(n.driver)) continue;
    if (!n.usable) {
      if (!locked) locked = &n;
      continue;
    }
    verdict.hardware = true;
    verdict.node = n.name;
    verdict.driver = n.driver;
    verdict.detail = n.driver + " on " + n.name;
    return verdict;
  }
  if (locked)
    verdict.detail = locked->name + " (" + locked->driver + ") cannot be opened";
  else
    verdict.detail = "no hardware render node (" + listed(nodes) + ")";
  return verdict;
}

}  // namespace tovika::platform
