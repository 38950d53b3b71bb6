/*
 * Turns the JSON arguments of shell operations into typed values. Each reader checks and converts
 * in one pass and returns an error at the first thing it refuses, so a list built up to then is
 * discarded rather than handed over half filled. Rectangles that clip away to nothing are the
 * exception: they are left out without an error. The readers share no state and can be called in
 * any order.
 */
#include "shell/page_args.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "core/args.h"

namespace tovika::shell {

// `required` concerns only a missing or null key: an empty array passes either way and gives an
// empty menu.
Result<std::vector<MenuEntry>> read_menu(const Json& args, std::string_view key, std::string_view cmd, bool required) {
  std::vector<MenuEntry> out;
  auto it = args.find(std::string(key));
  if (it == args.end() || it->is_null()) {
    if (required) return Error{invalid_args(key, cmd, missing_key(key, cmd))};
    return out;
  }
  if (!it->is_array()) return Error{invalid_args(key, cmd, "expected an array of {id, text}")};
  for (const auto& item : *it) {
    // The order matters: [] on a const object needs an existing key, so contains comes first.
    if (!item.is_object() || !item.contains("id") || !item.contains("text") || !item["id"].is_string() ||
        !item["text"].is_string())
      return Error{invalid_args(key, cmd, "every item must be an object with string `id` and `text`")};
    out.push_back({item["id"].get<std::string>(), item["text"].get<std::string>()});
  }
  return out;
}

Result<std::vector<HitRect>> read_hit_rects(const Json& args, std::string_view key, std::string_view cmd,
                                            std::pair<double, double> limit) {
  auto it = args.find(std::string(key));
  if (it == args.end() || it->is_null()) return Error{invalid_args(key, cmd, missing_key(key, cmd))};
  if (!it->is_array()) return Error{invalid_args(key, cmd, "expected an array of {x, y, width, height}")};
  // Counted before clipping, so rectangles that would be dropped below still use up the limit.
  if (it->size() > kMaxHitRects)
    return Error{invalid_args(key, cmd, "expected at most " + std::to_string(kMaxHitRects) + " rectangles")};
  std::vector<HitRect> out;
  for (const auto& item : *it) {
    double v[4];
    int i = 0;
    if (!item.is_object())
      return Error{invalid_args(key, cmd, "every rectangle must be an object with numbers x, y, width, height")};
    for (const char* name : {"x", "y", "width", "height"}) {
      auto m = item.find(name);
      if (m == item.end() || !m->is_number() || !std::isfinite(m->get<double>()))
        return Error{invalid_args(key, cmd, "every rectangle must be an object with numbers x, y, width, height")};
      v[i++] = m->get<double>();
    }
    if (v[2] < 0 || v[3] < 0) return Error{invalid_args(key, cmd, "width and height must not be negative")};
    // The edges are rounded, not the size: x 10.6 with width 4.6 ends at 15.2, so it covers 10 to
    // 16, where a rounded-up width of 5 would stop at 15.
    const double left = std::max(0.0, std::floor(v[0]));
    const double top = std::max(0.0, std::floor(v[1]));
    const double right = std::min(limit.first, std::ceil(v[0] + v[2]));
    const double bottom = std::min(limit.second, std::ceil(v[1] + v[3]));
    // With a limit of 300, x 310 gives left 310 and right 300. A zero width is dropped at x 2 but
    // becomes one pixel at 2.5.
    if (right <= left || bottom <= top) continue;
    out.push_back({static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                   static_cast<int>(bottom - top)});
  }
  return out;
}

namespace {

// "*" or "*." followed by letters and digits only: a pattern every system's dialog understands.
bool plain_pattern(const std::string& p) {
  if (p == "*") return true;
  // Three characters at least, so a bare "*." fails; "*.tar.gz" fails below on its second dot.
  if (p.size() < 3 || p.compare(0, 2, "*.") != 0) return false;
  // isalnum is undefined for negative values, hence the unsigned char.
  return std::all_of(p.begin() + 2, p.end(), [](unsigned char c) { return std::isalnum(c); });
}

}  // namespace

Result<SaveDialogRequest> read_save_dialog(const Json& args, std::string_view cmd) {
  SaveDialogRequest req;
  auto title = read_string(args, "title", cmd);
  if (!title) return Error{title.error()};
  req.title = title.value();
  auto name = read_string(args, "name", cmd);
  if (!name) return Error{name.error()};
  const std::string& n = name.value();
  // Both separators are refused on every system. A JSON string can hold a NUL, at which a C string
  // would end early.
  if (n.empty() || n == "." || n == ".." || n.find_first_of("/\\") != std::string::npos ||
      n.find('\0') != std::string::npos)
    return Error{invalid_args("name", cmd, "expected a file name without a folder")};
  req.file_name = n;
  auto it = args.find("filters");
  if (it == args.end() || it->is_null()) return req;
  const char* shape = "expected an array of {name: string, patterns: [\"*.ext\", …]}";
  if (!it->is_array() || it->size() > kMaxFileFilters) return Error{invalid_args("filters", cmd, shape)};
  for (const auto& f : *it) {
    // A filter needs at least one pattern, while an empty `filters` array passes like a missing
    // one.
    if (!f.is_object() || !f.contains("name") || !f["name"].is_string() || !f.contains("patterns") ||
        !f["patterns"].is_array() || f["patterns"].empty() || f["patterns"].size() > kMaxFileFilters)
      return Error{invalid_args("filters", cmd, shape)};
    FileFilter filter{f["name"].get<std::string>(), {}};
    for (const auto& p : f["patterns"]) {
      if (!p.is_string() || !plain_pattern(p.get<std::string>())) return Error{invalid_args("filters", cmd, shape)};
      filter.patterns.push_back(p.get<std::string>());
    }
    req.filters.push_back(std::move(filter));
  }
  return req;
}

}  // namespace tovika::shell
