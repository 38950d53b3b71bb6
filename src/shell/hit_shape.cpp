#include "shell/hit_shape.h"

#include <algorithm>
#include <cstring>

namespace tovika::shell {

namespace {

// Rectangles from rows of cells: the runs of drawn cells in each row, and a run equal to one in
// the row above added to that rectangle. Rows come top to bottom; the rectangles end up sorted by
// top, then left.
class RowJoiner {
 public:
  RowJoiner(int cell, int logical_w) : cell_(cell), logical_w_(logical_w) {}
  // The row of cells whose top is `y` (logical pixels), `height` high, `drawn` one flag a column.
  void add_row(int y, int height, const char* drawn, int columns) {
    next_.clear();
    std::size_t candidate = 0;
    for (int c = 0; c < columns;) {
      if (!drawn[c]) {
        ++c;
        continue;
      }
      int end = c;
      while (end < columns && drawn[end]) ++end;
      const int x = c * cell_;
      const int width = std::min(end * cell_, logical_w_) - x;
      c = end;
      // Both lists go left to right, so the search goes on where the last one stopped.
      while (candidate < open_.size() && rects_[open_[candidate]].x < x) ++candidate;
      if (candidate < open_.size() && rects_[open_[candidate]].x == x && rects_[open_[candidate]].width == width) {
        rects_[open_[candidate]].height += height;
        next_.push_back(open_[candidate]);
      } else {
        next_.push_back(rects_.size());
        rects_.push_back({x, y, width, height});
      }
    }
    open_.swap(next_);
  }
  std::vector<HitRect> take() { return std::move(rects_); }

 private:
  int cell_, logical_w_;
  std::vector<HitRect> rects_;
  std::vector<std::size_t> open_, next_;  // the rectangles reaching down to the last row, by x
};

}  // namespace

namespace {

bool usable(const AlphaPicture& p) { return p.data && p.width >= 1 && p.height >= 1 && p.stride >= p.width * 4; }

std::uint32_t word_at(const std::uint8_t* row, int x) {
  std::uint32_t px;
  std::memcpy(&px, row + static_cast<std::size_t>(x) * 4, 4);
  return px;
}

// The highest alpha among pixels [begin, end) of a row. The alpha is the top byte, so the highest
// word has the highest alpha; four running maxima keep the loop free of branches.
std::uint32_t max_alpha(const std::uint8_t* row, int begin, int end) {
  std::uint32_t m0 = 0, m1 = 0, m2 = 0, m3 = 0;
  int x = begin;
  for (; x + 4 <= end; x += 4) {
    m0 = std::max(m0, word_at(row, x));
    m1 = std::max(m1, word_at(row, x + 1));
    m2 = std::max(m2, word_at(row, x + 2));
    m3 = std::max(m3, word_at(row, x + 3));
  }
  for (; x < end; ++x) m0 = std::max(m0, word_at(row, x));
  return std::max(std::max(m0, m1), std::max(m2, m3)) >> 24;
}

}  // namespace

HitCells::HitCells(int cell, int min_alpha)
    : cell_(std::max(cell, 1)), threshold_(static_cast<std::uint32_t>(std::clamp(min_alpha, 1, 255))) {}

void HitCells::scan(const AlphaPicture& picture, int scale) {
  scan(picture, scale, {0, 0, picture.width, picture.height});
}

void HitCells::scan(const AlphaPicture& picture, int scale, HitRect box) {
  if (!usable(picture) || scale < 1) {
    width_ = height_ = scale_ = columns_ = rows_ = 0;
    drawn_.clear();
    return;
  }
  const int side = cell_ * scale;  // device pixels
  if (picture.width != width_ || picture.height != height_ || scale != scale_) {
    width_ = picture.width;
    height_ = picture.height;
    scale_ = scale;
    columns_ = (width_ + side - 1) / side;
    rows_ = (height_ + side - 1) / side;
    drawn_.assign(static_cast<std::size_t>(columns_) * rows_, 0);
    box = {0, 0, width_, height_};
  }
  const int x0 = std::max(box.x, 0), y0 = std::max(box.y, 0);
  const int x1 = std::min(box.x + std::max(box.width, 0), width_);
  const int y1 = std::min(box.y + std::max(box.height, 0), height_);
  if (x0 >= x1 || y0 >= y1) return;
  scan_cells(picture, x0 / side, (x1 + side - 1) / side, y0 / side, (y1 + side - 1) / side);
}

void HitCells::scan_cells(const AlphaPicture& picture, int c0, int c1, int r0, int r1) {
  const int side = cell_ * scale_;
  const int left = c0 * side, right = std::min(c1 * side, width_);
  for (int r = r0; r < r1; ++r) {
    char* drawn = drawn_.data() + static_cast<std::size_t>(r) * columns_;
    std::fill(drawn + c0, drawn + c1, 0);
    const int top = r * side, bottom = std::min(top + side, height_);
    int found = 0;
    for (int y = top; y < bottom && found < c1 - c0; ++y) {
      const std::uint8_t* row = picture.data + static_cast<std::size_t>(y) * picture.stride;
      // Most rows of a pet's window are empty: one pass over the row says so.
      if (max_alpha(row, left, right) < threshold_) continue;
      found = 0;
      for (int c = c0; c < c1; ++c) {
        if (!drawn[c] && max_alpha(row, c * side, std::min((c + 1) * side, width_)) >= threshold_) drawn[c] = 1;
        found += drawn[c];
      }
    }
  }
}

std::vector<HitRect> HitCells::rects() const {
  if (!scale_) return {};
  const int logical_w = (width_ + scale_ - 1) / scale_;
  const int logical_h = (height_ + scale_ - 1) / scale_;
  RowJoiner joiner(cell_, logical_w);
  for (int r = 0; r < rows_; ++r) {
    const int y = r * cell_;
    joiner.add_row(y, std::min(y + cell_, logical_h) - y, drawn_.data() + static_cast<std::size_t>(r) * columns_,
                   columns_);
  }
  return joiner.take();
}

std::vector<HitRect> hit_shape(const AlphaPicture& picture, int scale, int cell, int min_alpha) {
  if (cell < 1) return {};
  HitCells cells(cell, min_alpha);
  cells.scan(picture, scale);
  return cells.rects();
}

HitRect changed_box(const AlphaPicture& before, const AlphaPicture& after, HitRect within) {
  if (!usable(after)) return {};
  const int x0 = std::max(within.x, 0), y0 = std::max(within.y, 0);
  const int x1 = std::min(within.x + std::max(within.width, 0), after.width);
  const int y1 = std::min(within.y + std::max(within.height, 0), after.height);
  if (x0 >= x1 || y0 >= y1) return {};
  if (!usable(before) || before.width != after.width || before.height != after.height)
    return {x0, y0, x1 - x0, y1 - y0};
  int top = -1, bottom = -1, left = x1, right = x0;
  const std::size_t bytes = static_cast<std::size_t>(x1 - x0) * 4;
  for (int y = y0; y < y1; ++y) {
    const std::uint8_t* a =
        before.data + static_cast<std::size_t>(y) * before.stride + static_cast<std::size_t>(x0) * 4;
    const std::uint8_t* b = after.data + static_cast<std::size_t>(y) * after.stride + static_cast<std::size_t>(x0) * 4;
    if (std::memcmp(a, b, bytes) == 0) continue;
    if (top < 0) top = y;
    bottom = y + 1;
    // Narrow the columns only where this row can still widen them.
    int l = 0;
    while (x0 + l < left && std::memcmp(a + l * 4, b + l * 4, 4) == 0) ++l;
    left = std::min(left, x0 + l);
    int r = x1 - x0;
    while (x0 + r > right && std::memcmp(a + (r - 1) * 4, b + (r - 1) * 4, 4) == 0) --r;
    right = std::max(right, x0 + r);
  }
  if (top < 0) return {};
  return {left, top, right - left, bottom - top};
}

HitShapeKeeper::HitShapeKeeper(int cell, std::int64_t settle_ms, int margin)
    : cell_(std::max(cell, 1)), settle_ms_(std::max<std::int64_t>(settle_ms, 2)), margin_(std::max(margin, 0)) {}

HitShapeKeeper::Cells HitShapeKeeper::cells_of(const std::vector<HitRect>& shape) const {
  Cells cells(static_cast<std::size_t>(columns_) * rows_);
  for (const HitRect& r : shape) {
    const int c0 = std::max(r.x, 0) / cell_, r0 = std::max(r.y, 0) / cell_;
    const int c1 = std::min((r.x + r.width + cell_ - 1) / cell_, columns_);
    const int r1 = std::min((r.y + r.height + cell_ - 1) / cell_, rows_);
    for (int y = r0; y < r1; ++y)
      for (int x = c0; x < c1; ++x) cells[static_cast<std::size_t>(y) * columns_ + x] = 1;
  }
  return cells;
}

std::vector<HitRect> HitShapeKeeper::rects_of(const Cells& cells) const {
  RowJoiner joiner(cell_, width_);
  for (int row = 0; row < rows_; ++row) {
    const int y = row * cell_;
    joiner.add_row(y, std::min(y + cell_, height_) - y, cells.data() + static_cast<std::size_t>(row) * columns_,
                   columns_);
  }
  return joiner.take();
}

void HitShapeKeeper::remember(const Cells& fresh, std::int64_t now_ms) {
  // A new half of a settle time starts with what is on screen now.
  if (now_ms - bucket_start_ >= settle_ms_ / 2 || now_ms < bucket_start_) {
    current_ ^= 1;
    recent_[current_] = latest_;
    bucket_start_ = now_ms;
  }
  latest_ = fresh;
  for (std::size_t i = 0; i < fresh.size(); ++i) recent_[current_][i] |= fresh[i];
}

std::optional<std::vector<HitRect>> HitShapeKeeper::update(const std::vector<HitRect>& fresh, int width, int height,
                                                           std::int64_t now_ms) {
  if (width < 1 || height < 1) return std::nullopt;
  if (width != width_ || height != height_ || !applied_set_) {
    // A first picture, or a window of another size: start over with this picture's shape.
    width_ = width;
    height_ = height;
    columns_ = (width + cell_ - 1) / cell_;
    rows_ = (height + cell_ - 1) / cell_;
    latest_ = cells_of(fresh);
    applied_ = latest_;
    recent_[0] = recent_[1] = latest_;
    bucket_start_ = now_ms;
    applied_set_ = true;
    wide_since_.reset();
    last_grow_.reset();
    return rects_of(applied_);
  }
  const Cells cells = cells_of(fresh);
  remember(cells, now_ms);

  bool outside = false, wide = false;
  for (int r = 0; r < rows_ && !outside; ++r)
    for (int c = 0; c < columns_; ++c) {
      const std::size_t i = static_cast<std::size_t>(r) * columns_ + c;
      if (cells[i] && !applied_[i]) {
        outside = true;
        break;
      }
      if (wide || !applied_[i] || cells[i]) continue;
      // Applied, not drawn: fine next to a drawn cell.
      bool near = false;
      for (int dr = -1; dr <= 1 && !near; ++dr)
        for (int dc = -1; dc <= 1 && !near; ++dc) {
          const int nr = r + dr, nc = c + dc;
          near =
              nr >= 0 && nc >= 0 && nr < rows_ && nc < columns_ && cells[static_cast<std::size_t>(nr) * columns_ + nc];
        }
      wide = !near;
    }
  if (outside) {
    // Grow: the drawing added to what is there; with a margin when it grew a moment ago too (a
    // walk or a jump), so that the motion's next frames fall inside.
    const int margin = last_grow_ && now_ms - *last_grow_ < kMotionGapMs ? std::max(margin_, kMotionMargin) : margin_;
    last_grow_ = now_ms;
    for (int r = 0; r < rows_; ++r)
      for (int c = 0; c < columns_; ++c) {
        if (!cells[static_cast<std::size_t>(r) * columns_ + c]) continue;
        for (int y = std::max(r - margin, 0); y <= std::min(r + margin, rows_ - 1); ++y)
          for (int x = std::max(c - margin, 0); x <= std::min(c + margin, columns_ - 1); ++x)
            applied_[static_cast<std::size_t>(y) * columns_ + x] = 1;
      }
    wide_since_ = now_ms;
    return rects_of(applied_);
  }
  if (!wide) {
    wide_since_.reset();
    return std::nullopt;
  }
  if (!wide_since_) wide_since_ = now_ms;
  return settle(now_ms);
}

std::optional<std::vector<HitRect>> HitShapeKeeper::tick(std::int64_t now_ms) {
  if (!applied_set_ || !wide_since_) return std::nullopt;
  remember(latest_, now_ms);
  return settle(now_ms);
}

std::optional<std::int64_t> HitShapeKeeper::next_tick_ms() const {
  if (!applied_set_ || !wide_since_) return std::nullopt;
  return *wide_since_ + settle_ms_;
}

std::optional<std::vector<HitRect>> HitShapeKeeper::settle(std::int64_t now_ms) {
  if (now_ms - *wide_since_ < settle_ms_) return std::nullopt;
  Cells target = recent_[0];
  for (std::size_t i = 0; i < target.size(); ++i) target[i] |= recent_[1][i];
  // Still wide after this (the drawing moved within the last settle time): look again later.
  wide_since_ = now_ms;
  if (target == latest_) wide_since_.reset();
  if (target == applied_) return std::nullopt;
  applied_ = std::move(target);
  return rects_of(applied_);
}

}  // namespace tovika::shell
