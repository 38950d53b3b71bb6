#include "features/window_place.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/json_store.h"

namespace tovika {
namespace {

bool sane(std::int64_t v) { return v >= -kMaxPlaceCoordinate && v <= kMaxPlaceCoordinate; }

// An integer member within the coordinate bound; floats only when whole (a JSON file never holds a
// NaN, but a hand edit may write 10.0).
std::optional<int> coordinate(const StoreJson& obj, const char* key, bool positive = false) {
  auto it = obj.find(key);
  if (it == obj.end()) return std::nullopt;
  std::int64_t v = 0;
  if (it->is_number_unsigned()) {
    const auto u = it->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(kMaxPlaceCoordinate)) return std::nullopt;
    v = static_cast<std::int64_t>(u);
  } else if (it->is_number_integer()) {
    v = it->get<std::int64_t>();
  } else if (it->is_number_float()) {
    const double d = it->get<double>();
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > kMaxPlaceCoordinate) return std::nullopt;
    v = static_cast<std::int64_t>(d);
  } else {
    return std::nullopt;
  }
  if (!sane(v) || (positive && v <= 0)) return std::nullopt;
  return static_cast<int>(v);
}

std::int64_t overlap(const PlaceRect& a, const PlaceRect& b) {
  const std::int64_t w = std::min<std::int64_t>(std::int64_t{a.x} + a.width, std::int64_t{b.x} + b.width) -
                         std::max<std::int64_t>(a.x, b.x);
  const std::int64_t h = std::min<std::int64_t>(std::int64_t{a.y} + a.height, std::int64_t{b.y} + b.height) -
                         std::max<std::int64_t>(a.y, b.y);
  return w > 0 && h > 0 ? w * h : 0;
}

// Squared distance between the rectangles (0 when they touch or overlap).
std::int64_t distance2(const PlaceRect& a, const PlaceRect& b) {
  auto gap = [](std::int64_t a0, std::int64_t a1, std::int64_t b0, std::int64_t b1) -> std::int64_t {
    if (a1 <= b0) return b0 - a1;
    if (b1 <= a0) return a0 - b1;
    return 0;
  };
  const std::int64_t dx = gap(a.x, std::int64_t{a.x} + a.width, b.x, std::int64_t{b.x} + b.width);
  const std::int64_t dy = gap(a.y, std::int64_t{a.y} + a.height, b.y, std::int64_t{b.y} + b.height);
  return dx * dx + dy * dy;
}

bool inside(const PlaceRect& w, const PlaceRect& area) {
  return w.x >= area.x && w.y >= area.y && std::int64_t{w.x} + w.width <= std::int64_t{area.x} + area.width &&
         std::int64_t{w.y} + w.height <= std::int64_t{area.y} + area.height;
}

int clamp_axis(int pos, int size, int start, int length) {
  if (size >= length) return start;
  return static_cast<int>(std::clamp<std::int64_t>(pos, start, std::int64_t{start} + length - size));
}

}  // namespace

std::optional<SavedPlace> read_saved_place(const JsonStore& store) {
  const auto pet = store.get("pet");
  if (!pet || !pet->is_object()) return std::nullopt;
  const auto x = coordinate(*pet, "x");
  const auto y = coordinate(*pet, "y");
  if (!x || !y) return std::nullopt;
  SavedPlace place{*x, *y, {}, {}};
  // The monitor is a hint: a place without a usable one is still a place.
  if (auto m = pet->find("monitor"); m != pet->end() && m->is_object()) {
    const auto mx = coordinate(*m, "x");
    const auto my = coordinate(*m, "y");
    const auto mw = coordinate(*m, "width", true);
    const auto mh = coordinate(*m, "height", true);
    if (mx && my && mw && mh) place.monitor = {*mx, *my, *mw, *mh};
    if (auto n = m->find("name"); n != m->end() && n->is_string() && n->get_ref<const std::string&>().size() <= 256)
      place.monitor_name = n->get<std::string>();
  }
  return place;
}

Status save_place(JsonStore& store, const SavedPlace& place) {
  StoreJson monitor = {
      {"x", place.monitor.x}, {"y", place.monitor.y}, {"width", place.monitor.width}, {"height", place.monitor.height}};
  if (!place.monitor_name.empty()) monitor["name"] = place.monitor_name;
  store.set("pet", StoreJson{{"x", place.x}, {"y", place.y}, {"monitor", std::move(monitor)}});
  return store.save();
}

const MonitorArea* monitor_of(const PlaceRect& window, const std::vector<MonitorArea>& monitors) {
  const MonitorArea* best = nullptr;
  std::int64_t best_overlap = 0;
  std::int64_t best_distance = std::numeric_limits<std::int64_t>::max();
  for (const auto& m : monitors) {
    const std::int64_t o = overlap(window, m.workarea);
    const std::int64_t d = o > 0 ? 0 : distance2(window, m.workarea);
    if (o > best_overlap || (best_overlap == 0 && o == 0 && d < best_distance)) {
      best = &m;
      best_overlap = o;
      best_distance = d;
    }
  }
  return best;
}

PlaceRect keep_on_screen(const PlaceRect& window, const std::vector<MonitorArea>& monitors) {
  for (const auto& m : monitors)
    if (inside(window, m.workarea)) return window;
  const MonitorArea* m = monitor_of(window, monitors);
  if (!m) return window;
  const PlaceRect& area = m->workarea;
  return {clamp_axis(window.x, window.width, area.x, area.width),
          clamp_axis(window.y, window.height, area.y, area.height), window.width, window.height};
}

std::optional<PlaceRect> restored_place(const std::optional<SavedPlace>& saved, int width, int height,
                                        const std::vector<MonitorArea>& monitors) {
  if (!saved) return std::nullopt;
  std::int64_t x = saved->x;
  std::int64_t y = saved->y;
  // The saved monitor still there, by name, at another position: the pet moves with it.
  if (!saved->monitor_name.empty() && saved->monitor.width > 0) {
    for (const auto& m : monitors) {
      if (m.name != saved->monitor_name) continue;
      x += std::int64_t{m.geometry.x} - saved->monitor.x;
      y += std::int64_t{m.geometry.y} - saved->monitor.y;
      break;
    }
  }
  const PlaceRect window{static_cast<int>(std::clamp<std::int64_t>(x, -kMaxPlaceCoordinate, kMaxPlaceCoordinate)),
                         static_cast<int>(std::clamp<std::int64_t>(y, -kMaxPlaceCoordinate, kMaxPlaceCoordinate)),
                         width, height};
  return keep_on_screen(window, monitors);
}

}  // namespace tovika
