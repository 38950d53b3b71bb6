#pragma once
// The language catalogues (docs/i18n.md): one per language, each a map of text ids to texts with
// `{name}` placeholders, and the rules that choose a language from the setting and the system's
// locales.
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace tovika {

// The catalogue that every lookup falls back to, and the language of a system no catalogue matches.
inline constexpr std::string_view kFallbackLanguage = "en";
// The setting's value that follows the system's language.
inline constexpr std::string_view kSystemLanguage = "system";

// Values for the `{name}` placeholders of a text.
using TextValues = std::vector<std::pair<std::string, std::string>>;

struct Catalogue {
  std::string tag;                   // "zh-CN", the file's name
  std::string name;                  // the language's name in itself
  std::vector<std::string> matches;  // locales that choose it: language subtags or whole tags
  std::string nsis;                  // NSIS's language file for the setup; empty: none
  std::map<std::string, std::string, std::less<>> texts;
};

// Reads one catalogue file. Anything but a JSON object whose `_language` is well formed and whose
// every other member is a non-empty string is refused, with a text naming the file and the fault.
Result<Catalogue> parse_catalogue(std::string tag, std::string_view text);

// The `{name}` placeholders of a text, in order of appearance.
std::vector<std::string> placeholders(std::string_view text);
// Replaces each `{name}` that `values` holds; any other brace stays as it is.
std::string fill_placeholders(std::string_view text, const TextValues& values);

class Catalogues {
 public:
  Catalogues() = default;
  explicit Catalogues(std::vector<Catalogue> list) : list_(std::move(list)) {}

  // The catalogues compiled into the program, in the order of their tags. A damaged one is left
  // out; embedded_errors() says why.
  static const Catalogues& embedded();
  static const std::vector<std::string>& embedded_errors();

  const std::vector<Catalogue>& list() const { return list_; }
  const Catalogue* find(std::string_view tag) const;

  // The text `id` of the catalogue `tag` with its placeholders filled. An id (or a catalogue) it
  // does not have is looked up in the fallback catalogue; one that has not either gives the id.
  std::string text(std::string_view tag, std::string_view id, const TextValues& values = {}) const;

  // The tag of the catalogue the system's locales choose, most wanted first ("zh_CN.UTF-8",
  // "zh-Hant-HK", "en-US"): for each locale, the first catalogue whose `matches` holds its whole
  // tag, else its language subtag; the fallback when no locale is matched. "C" and "POSIX" match
  // nothing.
  std::string system_language(const std::vector<std::string>& locales) const;

  // The language the program speaks: the setting's catalogue, or the system's for "system" and
  // for a tag no catalogue has.
  std::string resolve_language(std::string_view setting, const std::vector<std::string>& system_locales) const;

 private:
  std::vector<Catalogue> list_;
};

// Catalogues from (tag, text) pairs: the readable ones, and a text for each one that is not.
struct LoadedCatalogues {
  Catalogues catalogues;
  std::vector<std::string> errors;
};
LoadedCatalogues load_catalogues(const std::vector<std::pair<std::string, std::string>>& files);

// A text of the embedded catalogues (Catalogues::embedded().text).
std::string text(std::string_view language, std::string_view id, const TextValues& values = {});

}  // namespace tovika
