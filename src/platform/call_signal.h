#pragma once
// Whether the user is in a call: another program records from a microphone or has a camera open.
// The reminders then keep quiet as in front of a full-screen window (features/attention).
#include <memory>

namespace tovika::platform {

class CallSignal {
 public:
  virtual ~CallSignal() = default;
  // Delivers the notices that arrived since the last call, then answers whether a microphone or
  // camera is in use by another program now. False wherever the system cannot tell. Never blocks
  // for long.
  virtual bool in_call() = 0;
};

// A signal for the calling thread (it may own a connection to the sound server whose notices it
// delivers in in_call()). Never null. Where the system offers no way to tell, it answers false
// and logs one warning saying so.
std::unique_ptr<CallSignal> make_call_signal();

}  // namespace tovika::platform
