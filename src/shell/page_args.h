#pragma once
// Readers of the arguments of shell operations that are more than one plain value: menus and the
// hit rectangles of a window. Their errors are the argument errors of core/args.h.
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "core/json.h"
#include "shell/hit_shape.h"
#include "shell/window.h"

namespace tovika::shell {

// The logical size limit of `shell:window.set_size` (and of the area hit rectangles are clipped to).
inline constexpr double kMaxLogicalSize = 16384;

// The most rectangles `shell:window.set_hit_rects` takes: the pet draws a handful of parts.
inline constexpr std::size_t kMaxHitRects = 16;

// `key` as an array of {id, text} (both strings). Missing or null: an empty menu, or an error when
// `required`.
Result<std::vector<MenuEntry>> read_menu(const Json& args, std::string_view key, std::string_view cmd, bool required);

// `key` as an array of {x, y, width, height} in logical pixels, each a finite number, sizes not
// negative. Each is rounded out to whole pixels and clipped to the window's logical inner area
// (`limit`); what lies wholly outside it is dropped.
Result<std::vector<HitRect>> read_hit_rects(const Json& args, std::string_view key, std::string_view cmd,
                                            std::pair<double, double> limit);

// The most kinds of file `shell:dialog.save` offers, and the most patterns of one.
inline constexpr std::size_t kMaxFileFilters = 8;

// `shell:dialog.save`'s arguments: `title` and `name` (the proposed file name: not empty, no
// folder in it) as strings, `filters` an optional array of {name: string, patterns: [string, …]}
// (each pattern "*.ext" or "*"; at most kMaxFileFilters of each).
Result<SaveDialogRequest> read_save_dialog(const Json& args, std::string_view cmd);

}  // namespace tovika::shell
