#include "shell/backend_facilities.h"

#include "platform/autostart.h"
#include "platform/open_url.h"

namespace tovika::shell {

BackendFacilities::BackendFacilities() = default;
BackendFacilities::~BackendFacilities() = default;

Status BackendFacilities::open_url(const std::string& url) { return platform::open_url(url); }

Autostart& BackendFacilities::autostart() {
  if (!autostart_) autostart_ = platform::make_autostart("Tovika");
  return *autostart_;
}

void BackendFacilities::set_autostart(std::unique_ptr<Autostart> a) { autostart_ = std::move(a); }

void BackendFacilities::begin_exit(int code) {
  exit_code_ = code;
  if (before_exit_) {
    auto fn = std::move(before_exit_);
    before_exit_ = nullptr;
    fn();
  }
}

}  // namespace tovika::shell
