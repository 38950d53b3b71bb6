#pragma once
// The GTK side of the shell: the main-thread executor, the shell-wide facilities and the page
// scheme.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/autostart.h"
#include "shell/assets.h"
#include "shell/backend_facilities.h"
#include "shell/main_queue.h"
#include "shell/window.h"
#include "shell/worker_pool.h"

namespace tovika::shell {

class GtkAppWindow;

// Main-thread work runs from the default main context (an idle source wakes the shared queue).
class GtkExecutor final : public Executor {
 public:
  explicit GtkExecutor(unsigned workers);
  ~GtkExecutor() override;
  void post_main(std::function<void()> fn) override { queue_.post(std::move(fn)); }
  void run_task(std::function<void()> fn) override;

 private:
  static gboolean drain(gpointer self);

  MainQueue queue_;
  // Ended first when the executor ends: a task still running may post to the main thread.
  std::optional<WorkerPool> pool_;
};

class GtkFacilities final : public BackendFacilities {
 public:
  // `icon_png`: the default window icon (may be empty).
  GtkFacilities(const unsigned char* icon_png, std::size_t icon_size);
  ~GtkFacilities() override;

  Status create_tray(const TrayRequest& request, MenuCallback on_activate) override;
  Status update_tray(const TrayRequest& request) override;
  std::optional<IconImage> default_window_icon() override;
  std::vector<MonitorArea> monitors() const override;
  void exit(int code) override;

  // The default window icon as a pixbuf (null when there is none).
  GdkPixbuf* icon() const { return icon_; }
  void set_windows(std::vector<GtkAppWindow*> windows) { windows_ = std::move(windows); }

 private:
  GdkPixbuf* icon_ = nullptr;
  std::vector<GtkAppWindow*> windows_;
};

// Serves the page bundle on tovika://app/… (registered as secure and CORS-enabled).
void register_page_scheme(WebKitWebContext* context, const AssetStore& assets);

}  // namespace tovika::shell
