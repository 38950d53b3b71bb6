#pragma once
// The page bundle and the default window icon, compiled into the program: the table the build
// generates with tools/embed_assets.cpp, one format for both backends. The Linux build stores each
// file Brotli-compressed (shell/assets.h decompresses it when the webview asks); the Windows build
// stores them as they are (--store: `size` equals `raw_size`), since WebView2 does not undo a
// Content-Encoding on responses the program supplies.
#include <cstddef>

namespace tovika::shell {

struct EmbeddedAsset {
  const char* path;  // "/index.html", "/assets/index-1a2b.js", …
  const unsigned char* data;
  std::size_t size;
  std::size_t raw_size;  // the file's own size
};

extern const EmbeddedAsset kEmbeddedAssets[];
extern const std::size_t kEmbeddedAssetCount;
// The 32 × 32 RGBA default window icon as PNG (size 0: none).
extern const unsigned char* const kWindowIconPng;
extern const std::size_t kWindowIconPngSize;

}  // namespace tovika::shell
