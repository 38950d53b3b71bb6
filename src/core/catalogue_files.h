#pragma once
// The catalogue files of i18n/ as the build compiled them in (a source generated from the folder
// by cmake/embed_catalogues.cmake): each file's tag (its name without ".json") and its bytes.
#include <cstddef>

namespace tovika {

struct CatalogueFile {
  const char* tag;
  const char* text;
  std::size_t size;
};

extern const CatalogueFile kCatalogueFiles[];
extern const std::size_t kCatalogueFileCount;

}  // namespace tovika
