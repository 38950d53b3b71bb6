#pragma once
// The page bundle and the default window icon, compiled into the program (generated source).
#include <cstddef>

#include "shell/assets.h"

namespace tovika::shell {

extern const EmbeddedAsset kEmbeddedAssets[];
extern const std::size_t kEmbeddedAssetCount;
// The 32 × 32 RGBA default window icon as PNG (size 0: none).
extern const unsigned char* const kWindowIconPng;
extern const std::size_t kWindowIconPngSize;

}  // namespace tovika::shell
