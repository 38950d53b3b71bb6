#pragma once
// Where a transparent window takes the pointer: the parts of its picture that are drawn. Clicks on
// the rest go to whatever lies below. The picture is scanned in square cells (a cell with any
// drawn pixel takes the pointer), which keeps the shape to a few dozen rectangles, leaves a small
// margin around the drawing for the fingers and spares the window system a new shape for every
// pixel a breath moves.
#include <cstdint>
#include <optional>
#include <vector>

namespace tovika::shell {

// Logical pixels, from the window's top-left corner.
struct HitRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const HitRect&) const = default;
};

// Rows of 32-bit pixels with the alpha in the top byte of each native-endian word: cairo's
// ARGB32 and Windows' 32-bit BGRA bitmaps.
struct AlphaPicture {
  const std::uint8_t* data = nullptr;
  int width = 0;   // device pixels
  int height = 0;  // device pixels
  int stride = 0;  // bytes from one row to the next
};

// The cell's side in logical pixels, and the alpha from which a pixel counts as drawn (fainter
// pixels, the outer edge of a soft shadow or of anti-aliasing, are seen through).
inline constexpr int kHitCell = 4;
inline constexpr int kHitMinAlpha = 32;

// The drawn cells of `picture`, which holds `scale` device pixels per logical pixel, as
// rectangles in logical pixels: sorted by top then left, the cells of one row joined into runs and
// runs of equal extent in consecutive rows into one rectangle, never beyond the picture's logical
// size. Empty for a picture with nothing drawn, or an unusable one (no data, a size or scale
// below 1, a stride too short for its width).
std::vector<HitRect> hit_shape(const AlphaPicture& picture, int scale, int cell = kHitCell,
                               int min_alpha = kHitMinAlpha);

// The drawn cells of a picture that changes a little at a time: after a picture's first scan,
// only the cells a changed box touches are read again (a breath or a blink changes a small part
// of the window, and reading the rest of a fresh snapshot costs as much as the scan itself).
// rects() is then what hit_shape says of the latest picture.
class HitCells {
 public:
  explicit HitCells(int cell = kHitCell, int min_alpha = kHitMinAlpha);
  // Scans the cells that `box` (device pixels) touches again. A picture of another size or scale
  // than the last one scanned, or the first one, is scanned whole; an unusable one has no cells.
  void scan(const AlphaPicture& picture, int scale, HitRect box);
  void scan(const AlphaPicture& picture, int scale);  // the whole picture
  std::vector<HitRect> rects() const;

 private:
  void scan_cells(const AlphaPicture& picture, int c0, int c1, int r0, int r1);

  int cell_;
  std::uint32_t threshold_;
  int width_ = 0, height_ = 0, scale_ = 0;  // of the picture scanned last; 0: none
  int columns_ = 0, rows_ = 0;
  std::vector<char> drawn_;  // rows_ × columns_
};

// The smallest box of device pixels inside `within` in which `after` differs from `before`;
// empty (no width) when nothing there changed. Pictures of different sizes, or unusable ones,
// differ everywhere in `within` (clipped to `after`).
HitRect changed_box(const AlphaPicture& before, const AlphaPicture& after, HitRect within);

// When a window's pointer shape is replaced, so that the window system (and the compositor, which
// hears of every shape) is asked seldom while the drawing moves all the time.
//  - The drawing reaches beyond the applied shape: the drawing is added to it at once (what is
//    drawn always takes the pointer), with `margin` cells around it, or with two when it grew a
//    moment before as well: a walk or a jump then asks for a new shape every few frames rather
//    than every frame.
//  - The applied shape reaches more than one cell beyond the drawing: it is trimmed only once it
//    has been so for `settle_ms`, and then to everything drawn within about the last `settle_ms`.
//    A breathing pet keeps the shape of its whole breath; the place a pet walked away from stops
//    taking the pointer within two settle times, also when nothing is drawn any more.
// Shapes are those of hit_shape with the same cell, in a window of `width` × `height` logical
// pixels; times are any steady milliseconds.
class HitShapeKeeper {
 public:
  explicit HitShapeKeeper(int cell = kHitCell, std::int64_t settle_ms = 2000, int margin = 0);

  // A new picture's shape: the shape to apply when it changes.
  std::optional<std::vector<HitRect>> update(const std::vector<HitRect>& fresh, int width, int height,
                                             std::int64_t now_ms);
  // No new picture since: the shape to apply when a wide shape has settled by now.
  std::optional<std::vector<HitRect>> tick(std::int64_t now_ms);
  // When tick has something to decide, if ever (the caller's timer).
  std::optional<std::int64_t> next_tick_ms() const;

 private:
  using Cells = std::vector<char>;
  Cells cells_of(const std::vector<HitRect>& shape) const;
  std::vector<HitRect> rects_of(const Cells& cells) const;
  void remember(const Cells& fresh, std::int64_t now_ms);
  std::optional<std::vector<HitRect>> settle(std::int64_t now_ms);

  int cell_;
  std::int64_t settle_ms_;
  int margin_;
  int width_ = 0, height_ = 0;  // logical pixels
  int columns_ = 0, rows_ = 0;
  bool applied_set_ = false;
  Cells applied_, latest_;
  // What was drawn in the current and the previous half of a settle time.
  Cells recent_[2];
  int current_ = 0;
  std::int64_t bucket_start_ = 0;
  std::optional<std::int64_t> wide_since_;
  std::optional<std::int64_t> last_grow_;
  static constexpr int kMotionMargin = 2;
  static constexpr std::int64_t kMotionGapMs = 250;
};

}  // namespace tovika::shell
