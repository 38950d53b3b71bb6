// Lower-casing through the system's invariant locale (LCMapStringEx). Windows applies the simple
// one-to-one mapping, so a text keeps its length; İ becomes i without the combining dot.
#include <windows.h>

#include "platform/text_case.h"

namespace tovika::platform {

std::u16string to_lower(std::u16string_view text) {
  if (text.empty()) return {};
  const auto* src = reinterpret_cast<const wchar_t*>(text.data());
  const int len = static_cast<int>(text.size());
  const int need = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, src, len, nullptr, 0, nullptr, nullptr, 0);
  if (need <= 0) return std::u16string(text);
  std::u16string out(static_cast<std::size_t>(need), u'\0');
  const int got = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, src, len,
                                reinterpret_cast<wchar_t*>(out.data()), need, nullptr, nullptr, 0);
  if (got <= 0) return std::u16string(text);
  out.resize(static_cast<std::size_t>(got));
  return out;
}

}  // namespace tovika::platform
