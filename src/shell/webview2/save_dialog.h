#pragma once
// The system's save dialog for a file: the common item dialog (IFileSaveDialog).
#include <windows.h>

#include <optional>
#include <string>

#include "base/result.h"
#include "shell/window.h"

namespace tovika::shell::webview2 {

// Shows the dialog, modal to `owner`, and returns when it closes: the chosen path (UTF-8), nothing
// when the user cancelled, or why no dialog could be shown. It asks before replacing a file. Runs
// its own modal loop: call it from the message loop, never inside a WebView2 event handler. COM
// must be initialised on the thread (the main thread is, for WebView2).
Result<std::optional<std::string>> show_save_dialog(HWND owner, const SaveDialogRequest& request);

}  // namespace tovika::shell::webview2
