#include "shell/rendering.h"

#include <string_view>

namespace tovika::shell {

Result<RenderingMode> rendering_mode(const std::vector<std::string>& args) {
  constexpr std::string_view kOption = "--rendering=";
  RenderingMode mode = RenderingMode::Auto;
  for (const std::string& arg : args) {
    if (arg == "--rendering") return Error{"--rendering needs a value: --rendering=auto, composited or software"};
    if (arg.compare(0, kOption.size(), kOption) != 0) continue;
    const std::string_view value = std::string_view(arg).substr(kOption.size());
    if (value == "auto")
      mode = RenderingMode::Auto;
    else if (value == "composited")
      mode = RenderingMode::Composited;
    else if (value == "software")
      mode = RenderingMode::Software;
    else
      return Error{"unknown value '" + std::string(value) + "' of --rendering (expected auto, composited or software)"};
  }
  return mode;
}

RenderingChoice choose_rendering(RenderingMode mode, const std::function<platform::GpuVerdict()>& probe) {
  switch (mode) {
    case RenderingMode::Composited:
      return {true, "rendering: composited (--rendering=composited)"};
    case RenderingMode::Software:
      return {false, "rendering: software (--rendering=software)"};
    case RenderingMode::Auto:
      break;
  }
  const platform::GpuVerdict gpu = probe();
  if (gpu.hardware) return {true, "rendering: composited (GPU: " + gpu.detail + ")"};
  return {false, "rendering: software (" + gpu.detail + ")"};
}

}  // namespace tovika::shell
