#pragma once
// Where a window takes the pointer. A transparent window takes it only where its page has drawn
// something (on a compositing screen; without one its transparent parts show black and keep the
// pointer), and any window takes it nowhere while the page asks to ignore it. Painted from
// snapshots, the window takes its shape from their pixels; in composited rendering there are
// none, and it takes the rectangles its page sends instead.
#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "shell/hit_shape.h"

namespace tovika::shell {

class InputShape {
 public:
  // Shapes `window`, which must outlive this. A transparent window is shaped again whenever its
  // screen starts or stops compositing.
  InputShape(GtkWidget* window, bool transparent);
  ~InputShape();
  InputShape(const InputShape&) = delete;
  InputShape& operator=(const InputShape&) = delete;

  void set_ignore_cursor(bool ignore);
  // The page's rectangles; none: the whole window, as before the first rectangles.
  void set_rects(const std::vector<HitRect>& rects);
  // The painter's new picture of the window (an ARGB32 image) and the boxes that changed in it.
  void take_picture(cairo_surface_t* picture, const std::vector<HitRect>& changed);

 private:
  static void on_composited_changed(GdkScreen*, gpointer self);
  static gboolean on_settle(gpointer self);
  void take_shape(std::optional<std::vector<HitRect>> shape);
  void apply();

  GtkWidget* window_;
  bool ignore_cursor_ = false;
  bool shaped_ = false;  // rects_ holds the shape of a picture, or the page's rectangles
  std::vector<HitRect> rects_;
  HitCells cells_;         // the drawn cells of the latest picture
  HitShapeKeeper keeper_;  // when rects_ changes
  guint settle_ = 0;       // the keeper's next look without a new picture
  std::int64_t settle_at_ = 0;
  GdkScreen* screen_ = nullptr;  // watched for compositing changes
  gulong composited_handler_ = 0;
};

}  // namespace tovika::shell
