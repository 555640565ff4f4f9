/*
 * Keeps the process's one SANE session: whether the library is started, the last device list, the
 * chosen scanner and the open handle. The functions share it through TheSession, and those that
 * need the library start it on demand through EnsureOpen. CloseSane takes it down again, after
 * which a later call can start it anew.
 */
#include "scan/sane_session.h"

#include <pthread.h>
#include <sane/sane.h>

namespace fenrik {
namespace {

// GUI thread only, so no lock.
struct Session {
  // Set only after sane_init succeeded, and so also tells CloseSane that sane_exit is due.
  bool open = false;
  // Separates a list that was fetched and is empty from one not fetched yet.
  bool listed = false;
  std::vector<ScannerDevice> devices;
  std::string chosen;
  // Names the device behind the handle; both are set and cleared together.
  std::string deviceName;
  SANE_Handle device = nullptr;
};

Session& TheSession() {
  static Session s;
  return s;
}

extern "C" void* ExitAtOnce(void*) { pthread_exit(nullptr); }

// Backends end their reader threads with an asynchronous pthread_cancel. The first thread exit of
// a process makes glibc load its unwinder under the loader's locks; a reader cancelled right then
// dies holding them, and every later thread start hangs. One thread exited here, before any
// backend runs, gets that loading done.
void LoadThreadUnwinder() {
  // The static's initializer runs once per process, and the join makes sure the thread's exit is
  // complete before any backend starts.
  static const bool done = [] {
    pthread_t t;
    if (pthread_create(&t, nullptr, ExitAtOnce, nullptr) == 0) pthread_join(t, nullptr);
    return true;
  }();
  (void)done;
}

bool EnsureOpen() {
  Session& s = TheSession();
  if (s.open) return true;
  LoadThreadUnwinder();
  SANE_Int version = 0;
  // On failure open stays false, so the next call tries again.
  if (sane_init(&version, nullptr) != SANE_STATUS_GOOD) return false;
  s.open = true;
  return true;
}

void CloseDevice() {
  Session& s = TheSession();
  if (s.device) sane_close(s.device);
  s.device = nullptr;
  s.deviceName.clear();
}

std::string Label(const SANE_Device& d) {
  std::string label;
  for (const char* part : {d.vendor, d.model, d.type}) {
    if (!part || !*part) continue;
    if (!label.empty()) label += ' ';
    label += part;
  }
  // A device that describes itself with nothing falls back to its SANE name, which the caller has
  // checked for null.
  return label.empty() ? std::string(d.name) : label;
}

}  // namespace

std::vector<ScannerDevice> RefreshScanners() {
  Session& s = TheSession();
  s.devices.clear();
  s.listed = false;
  if (!EnsureOpen()) return s.devices;
  const SANE_Device** list = nullptr;
  // SANE_TRUE limits the search to devices attached to this machine.
  if (sane_get_devices(&list, SANE_TRUE) == SANE_STATUS_GOOD && list) {
    for (const SANE_Device** d = list; *d; ++d)
      if ((*d)->name)
        s.devices.push_back({(*d)->name, Label(**d), (*d)->vendor ? (*d)->vendor : "",
                             (*d)->model ? (*d)->model : "", (*d)->type ? (*d)->type : ""});
  }
  s.listed = true;
  return s.devices;
}

std::vector<ScannerDevice> ListScanners() {
  Session& s = TheSession();
  return s.listed && s.open ? s.devices : RefreshScanners();
}

std::string SelectedScanner() {
  Session& s = TheSession();
  // An explicit choice is returned without checking that it is still listed.
  if (!s.chosen.empty()) return s.chosen;
  const auto devices = ListScanners();
  return devices.empty() ? std::string() : devices.front().name;
}

void SelectScanner(const std::string& name) { TheSession().chosen = name; }

Loaded<void*> OpenScanner(const std::string& name) {
  Session& s = TheSession();
  // Asking for the device already open returns the same handle; any other name closes the old one
  // first, so one device at most is open.
  if (s.device && s.deviceName == name) return {s.device, {}};
  CloseDevice();
  const auto failed = [](std::string why) {
    return Loaded<void*>{nullptr, Result::Failure(Status::kIoError, "open", std::move(why))};
  };
  if (!EnsureOpen()) return failed("SANE could not be started");
  SANE_Handle h = nullptr;
  const SANE_Status st = sane_open(name.c_str(), &h);
  if (st != SANE_STATUS_GOOD || !h) return failed(SaneStatusText(st));
  s.device = h;
  s.deviceName = name;
  return {h, {}};
}

std::string OpenScannerName() { return TheSession().deviceName; }

void CloseScanner() { CloseDevice(); }

// The device is closed before sane_exit, which would invalidate its handle. The chosen name
// survives for a later session.
void CloseSane() {
  Session& s = TheSession();
  CloseDevice();
  if (s.open) sane_exit();
  s.open = false;
  s.listed = false;
  s.devices.clear();
}

std::string SaneStatusText(int status) {
  const char* t = sane_strstatus(static_cast<SANE_Status>(status));
  return t ? t : "unknown status";
}

}  // namespace fenrik
