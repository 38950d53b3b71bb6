// The user's UI languages, most wanted first, as Windows keeps them.
#include <windows.h>

#include "platform/system_locale.h"
#include "platform/win32/text.h"

namespace tovika::platform {

std::vector<std::string> system_locales() {
  std::vector<std::string> out;
  ULONG count = 0;
  ULONG size = 0;
  if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) && size > 0) {
    std::wstring names(size, L'\0');
    if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, names.data(), &size)) {
      // "zh-CN\0en-US\0\0"
      for (std::size_t at = 0; at < names.size() && names[at] != L'\0';) {
        const std::size_t end = names.find(L'\0', at);
        out.push_back(win32::to_utf8(std::wstring_view(names).substr(at, end - at)));
        if (end == std::wstring::npos) break;
        at = end + 1;
      }
    }
  }
  if (out.empty()) {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    if (LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH, 0) > 0)
      out.push_back(win32::to_utf8(name));
  }
  return out;
}

}  // namespace tovika::platform
