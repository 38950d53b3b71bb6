#pragma once
// The page bundle stored inside the program: every file Brotli-compressed, decompressed when the
// webview asks for it (the custom scheme cannot pass `Content-Encoding: br` through).
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/content_types.h"
#include "shell/embedded.h"

namespace tovika::shell {

struct ServedAsset {
  std::string body;
  std::string_view mime;
  bool is_document;  // HTML: gets the Content-Security-Policy
};

class AssetStore {
 public:
  // Fails when the bundle has no "/index.html" or names a file twice.
  static Result<AssetStore> from_table(const EmbeddedAsset* table, std::size_t count);

  // `path` as the request gives it; "/" means "/index.html". Nothing for an unknown path or a
  // stream that does not decompress to its recorded size.
  std::optional<ServedAsset> load(std::string_view path) const;
  std::size_t size() const { return by_path_.size(); }

 private:
  std::map<std::string, const EmbeddedAsset*, std::less<>> by_path_;
};

// Decompresses a whole Brotli stream; nothing when it is corrupt or not exactly `expected` bytes.
std::optional<std::string> brotli_decompress(const unsigned char* data, std::size_t size, std::size_t expected);

}  // namespace tovika::shell
