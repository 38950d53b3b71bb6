#include "shell/gtk/input_shape.h"

#include <algorithm>
#include <utility>

namespace tovika::shell {

InputShape::InputShape(GtkWidget* window, bool transparent) : window_(window) {
  if (!transparent) return;
  screen_ = gtk_widget_get_screen(window_);
  composited_handler_ = g_signal_connect(screen_, "composited-changed", G_CALLBACK(on_composited_changed), this);
}

InputShape::~InputShape() {
  if (settle_) g_source_remove(settle_);
  if (composited_handler_) g_signal_handler_disconnect(screen_, composited_handler_);
}

void InputShape::set_ignore_cursor(bool ignore) {
  ignore_cursor_ = ignore;
  apply();
}

void InputShape::set_rects(const std::vector<HitRect>& rects) {
  if (shaped_ == !rects.empty() && rects == rects_) return;
  rects_ = rects;
  shaped_ = !rects.empty();
  apply();
}

void InputShape::take_picture(cairo_surface_t* picture, const std::vector<HitRect>& changed) {
  // Only the changed boxes are scanned again.
  if (cairo_surface_get_type(picture) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(picture) != CAIRO_FORMAT_ARGB32)
    return;
  cairo_surface_flush(picture);
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(picture, &sx, &sy);
  const int scale = sx >= 1 ? static_cast<int>(sx + 0.5) : 1;
  AlphaPicture alpha{cairo_image_surface_get_data(picture), cairo_image_surface_get_width(picture),
                     cairo_image_surface_get_height(picture), cairo_image_surface_get_stride(picture)};
  for (const HitRect& box : changed) cells_.scan(alpha, scale, box);
  const int logical_w = (alpha.width + scale - 1) / scale, logical_h = (alpha.height + scale - 1) / scale;
  take_shape(keeper_.update(cells_.rects(), logical_w, logical_h, g_get_monotonic_time() / 1000));
}

// Applies the keeper's new shape, if any, and arms its next look for when no picture comes.
void InputShape::take_shape(std::optional<std::vector<HitRect>> shape) {
  if (shape) {
    rects_ = std::move(*shape);
    shaped_ = true;
    apply();
  }
  const auto at = keeper_.next_tick_ms();
  if (settle_ && at && *at == settle_at_) return;  // armed for that moment already
  if (settle_) g_source_remove(settle_);
  settle_ = 0;
  if (at) {
    const std::int64_t wait = std::max<std::int64_t>(*at - g_get_monotonic_time() / 1000, 0) + 1;
    settle_ = g_timeout_add(static_cast<guint>(wait), on_settle, this);
    settle_at_ = *at;
  }
}

gboolean InputShape::on_settle(gpointer self) {
  auto* s = static_cast<InputShape*>(self);
  s->settle_ = 0;
  s->take_shape(s->keeper_.tick(g_get_monotonic_time() / 1000));
  return G_SOURCE_REMOVE;
}

void InputShape::on_composited_changed(GdkScreen*, gpointer self) { static_cast<InputShape*>(self)->apply(); }

void InputShape::apply() {
  if (ignore_cursor_) {
    cairo_region_t* empty = cairo_region_create();
    gtk_widget_input_shape_combine_region(window_, empty);
    cairo_region_destroy(empty);
    return;
  }
  // Until the first picture (or the page's first rectangles), and where transparent parts cannot
  // be seen through, the whole window takes the pointer.
  if (!shaped_ || !gdk_screen_is_composited(gtk_widget_get_screen(window_))) {
    gtk_widget_input_shape_combine_region(window_, nullptr);
    return;
  }
  std::vector<cairo_rectangle_int_t> rects;
  rects.reserve(rects_.size());
  for (const HitRect& r : rects_) rects.push_back({r.x, r.y, r.width, r.height});
  cairo_region_t* region = cairo_region_create_rectangles(rects.data(), static_cast<int>(rects.size()));
  gtk_widget_input_shape_combine_region(window_, region);
  cairo_region_destroy(region);
}

}  // namespace tovika::shell
