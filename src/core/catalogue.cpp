#include "core/catalogue.h"

#include <algorithm>

#include "core/catalogue_files.h"
#include "core/json.h"

namespace tovika {
namespace {

constexpr std::string_view kLanguageMember = "_language";

Error damaged(const std::string& tag, const std::string& what) {
  return Error{"the catalogue " + tag + ".json is damaged: " + what};
}

bool same_ascii_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// A locale as a language tag: "zh_CN.UTF-8@euro" → "zh-CN"; "C" and "POSIX" (with any codeset)
// give nothing.
std::string locale_tag(std::string_view locale) {
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale.empty() || locale == "C" || locale == "POSIX") return {};
  std::string tag(locale);
  std::replace(tag.begin(), tag.end(), '_', '-');
  return tag;
}

}  // namespace

Result<Catalogue> parse_catalogue(std::string tag, std::string_view text) {
  Json doc;
  try {
    doc = Json::parse(text);
  } catch (const Json::exception& e) {
    return damaged(tag, std::string("not JSON (") + e.what() + ")");
  }
  if (!doc.is_object()) return damaged(tag, "not a JSON object");
  Catalogue c;
  c.tag = std::move(tag);
  const auto language = doc.find(kLanguageMember);
  if (language == doc.end() || !language->is_object()) return damaged(c.tag, "no `_language` object");
  const auto name = language->find("name");
  if (name == language->end() || !name->is_string() || name->get_ref<const std::string&>().empty())
    return damaged(c.tag, "`_language.name` is not a non-empty string");
  c.name = name->get<std::string>();
  const auto matches = language->find("matches");
  if (matches == language->end() || !matches->is_array() || matches->empty())
    return damaged(c.tag, "`_language.matches` is not a non-empty list of locales");
  for (const auto& m : *matches) {
    if (!m.is_string() || m.get_ref<const std::string&>().empty())
      return damaged(c.tag, "`_language.matches` holds something other than a locale");
    c.matches.push_back(m.get<std::string>());
  }
  if (const auto nsis = language->find("nsis"); nsis != language->end()) {
    if (!nsis->is_string() || nsis->get_ref<const std::string&>().empty())
      return damaged(c.tag, "`_language.nsis` is not a non-empty string");
    c.nsis = nsis->get<std::string>();
  }
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    const std::string& id = it.key();
    if (id == kLanguageMember) continue;
    if (!it->is_string()) return damaged(c.tag, "`" + id + "` is not a text");
    if (it->get_ref<const std::string&>().empty()) return damaged(c.tag, "`" + id + "` is empty");
    c.texts.emplace(id, it->get<std::string>());
  }
  return c;
}

std::vector<std::string> placeholders(std::string_view text) {
  std::vector<std::string> out;
  for (std::size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
    const std::size_t close = text.find_first_of("{}", open + 1);
    if (close == std::string_view::npos) break;
    if (text[close] == '}' && close > open + 1) out.emplace_back(text.substr(open + 1, close - open - 1));
  }
  return out;
}

std::string fill_placeholders(std::string_view text, const TextValues& values) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find('{', at);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find_first_of("{}", open + 1);
    if (close == std::string_view::npos) break;
    out.append(text.substr(at, open - at));
    at = open;
    if (text[close] == '{') {  // "{{name}": the first brace is text
      out += '{';
      at = open + 1;
      continue;
    }
    const std::string_view name = text.substr(open + 1, close - open - 1);
    const auto value = std::find_if(values.begin(), values.end(), [&](const auto& v) { return v.first == name; });
    if (value != values.end())
      out += value->second;
    else
      out.append(text.substr(open, close - open + 1));
    at = close + 1;
  }
  out.append(text.substr(at));
  return out;
}

const Catalogue* Catalogues::find(std::string_view tag) const {
  for (const auto& c : list_)
    if (c.tag == tag) return &c;
  return nullptr;
}

std::string Catalogues::text(std::string_view tag, std::string_view id, const TextValues& values) const {
  for (const std::string_view from : {tag, kFallbackLanguage}) {
    if (const Catalogue* c = find(from)) {
      if (const auto it = c->texts.find(id); it != c->texts.end()) return fill_placeholders(it->second, values);
    }
  }
  return std::string(id);
}

std::string Catalogues::system_language(const std::vector<std::string>& locales) const {
  for (const std::string& locale : locales) {
    const std::string whole = locale_tag(locale);
    if (whole.empty()) continue;
    const std::string_view subtag = std::string_view(whole).substr(0, whole.find('-'));
    for (const std::string_view wanted : {std::string_view(whole), subtag}) {
      for (const auto& c : list_) {
        for (const auto& m : c.matches)
          if (same_ascii_ignoring_case(m, wanted)) return c.tag;
      }
    }
  }
  return std::string(kFallbackLanguage);
}

std::string Catalogues::resolve_language(std::string_view setting,
                                         const std::vector<std::string>& system_locales) const {
  if (setting != kSystemLanguage && find(setting)) return std::string(setting);
  return system_language(system_locales);
}

LoadedCatalogues load_catalogues(const std::vector<std::pair<std::string, std::string>>& files) {
  LoadedCatalogues out;
  std::vector<Catalogue> list;
  for (const auto& [tag, text] : files) {
    auto parsed = parse_catalogue(tag, text);
    if (parsed)
      list.push_back(std::move(parsed).value());
    else
      out.errors.push_back(parsed.error());
  }
  std::sort(list.begin(), list.end(), [](const Catalogue& a, const Catalogue& b) { return a.tag < b.tag; });
  out.catalogues = Catalogues(std::move(list));
  return out;
}

namespace {

const LoadedCatalogues& embedded_set() {
  static const LoadedCatalogues loaded = [] {
    std::vector<std::pair<std::string, std::string>> files;
    for (std::size_t i = 0; i < kCatalogueFileCount; ++i)
      files.emplace_back(kCatalogueFiles[i].tag, std::string(kCatalogueFiles[i].text, kCatalogueFiles[i].size));
    return load_catalogues(files);
  }();
  return loaded;
}

}  // namespace

const Catalogues& Catalogues::embedded() { return embedded_set().catalogues; }

const std::vector<std::string>& Catalogues::embedded_errors() { return embedded_set().errors; }

std::string text(std::string_view language, std::string_view id, const TextValues& values) {
  return Catalogues::embedded().text(language, id, values);
}

}  // namespace tovika
