#pragma once
// What the facilities of every backend have alike: the URL opener, the autostart entry, the work
// that runs before the program exits and the code it exits with.
#include <functional>
#include <memory>
#include <string>

#include "shell/window.h"

namespace tovika::shell {

class BackendFacilities : public Facilities {
 public:
  BackendFacilities();
  ~BackendFacilities() override;

  // The system's handler for the URL (platform/open_url.h).
  Status open_url(const std::string& url) override;
  // The entry set at start-up (the product's own when none was set).
  Autostart& autostart() override;
  void set_autostart(std::unique_ptr<Autostart> a);
  // Runs at the start of exit(), while the windows are still where they were.
  void set_before_exit(std::function<void()> fn) { before_exit_ = std::move(fn); }
  // The code the process ends with once the event loop has stopped.
  int exit_code() const { return exit_code_; }

 protected:
  // The start of every backend's exit(code): keeps the code and runs the before-exit work, once.
  void begin_exit(int code);

 private:
  std::unique_ptr<Autostart> autostart_;
  std::function<void()> before_exit_;
  int exit_code_ = 0;
};

}  // namespace tovika::shell
