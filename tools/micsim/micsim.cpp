// micsim: the microphone on named pipes, for running the Manager and vtmtool
// without the hardware.
//
//   micsim [--pipe NAME] STORE_DIR [fault options]
//
// Serves NAME (default \\.\pipe\vtmic; opening it is the presence probe),
// NAME\PIPE01 (host to device) and NAME\PIPE00 (device to host), any number of
// instances, until Ctrl+C or until the program that started it ends. One
// device state is shared by all connections; what the device sends goes to
// the PIPE00 connection opened last. With VT_DEVICE_PATH=NAME the link uses it.
// A transfer the device ends early (--short-read) ends that PIPE00 connection:
// the host's read fails, as a read of a transfer cut short by the device does.
//
// Fault options (counts start at 1):
//   --refuse-transfer N   refuse the Nth transfer command
//   --zero-length-raw N   answer the Nth raw command with length 0
//   --short-read N        the Nth P_READ delivers half its data, then ends the transfer
//   --vanish-after BYTES  close every pipe after BYTES bytes of file data
//   --wrong-version       answer Raw_GetVer with 1, 5
//   --records N           serve N made-up records (up to 2048)
//   --slow-list MS        take MS milliseconds before answering the list command
//   --slow-read MS        take MS milliseconds before answering each P_READ
//   --hold EVENT          before answering the list command and each P_READ, wait
//                         until the named event EVENT is set (made, not set, when
//                         missing): a device that stalls until a test lets it go
//
// With VT_MICSIM_TRACE=FILE in the environment, every connection, command and
// answer is written to FILE (appended; each line starts with micsim's process
// id and the tick count).
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fw/handles.h"
#include "manager/device/usb_protocol.h"
#include "tools/micsim/device_model.h"

namespace {

// Instances per pipe name, each waiting for a client or serving one: how many
// connections to one name can be open at once.
const int kListeners = 8;

// A connected pipe instance. Every user of its handle holds a reference, so
// the handle is closed after its last use, never under a write or a
// disconnect on another thread.
class Connection {
 public:
  explicit Connection(fw::UniqueHandle pipe) : m_pipe(std::move(pipe)) {}
  HANDLE handle() const { return m_pipe.get(); }

 private:
  const fw::UniqueHandle m_pipe;
};
using ConnectionRef = std::shared_ptr<Connection>;

struct Server {
  std::string name;
  DeviceModel* model = nullptr;
  std::mutex lock;
  std::condition_variable outputReady;
  ConnectionRef activeOut;                 // newest PIPE00 connection
  std::vector<ConnectionRef> connections;  // every connected instance
  std::atomic<bool> stopping{false};
  HANDLE stopEvent = nullptr;
};
Server g_server;

// VT_MICSIM_TRACE=FILE: every connection and answer written to FILE.
FILE* g_traceFile = nullptr;
bool g_trace = false;

void Trace(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::fprintf(g_traceFile, "%lu %lu ", GetCurrentProcessId(), GetTickCount());
  std::vfprintf(g_traceFile, fmt, args);
  va_end(args);
  std::fflush(g_traceFile);
}

void Log(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::vfprintf(stderr, fmt, args);
  va_end(args);
  std::fflush(stderr);
}

// The pipe instances are opened for overlapped I/O: a connection is read by
// its serving thread while the output thread writes to it, and Windows lets
// only one call at a time run on a handle opened for synchronous I/O.

// One read or write, waited for to its end.
bool PipeIo(HANDLE pipe, bool read, void* buf, DWORD size, DWORD* done) {
  *done = 0;
  fw::UniqueHandle event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  if (!event) return false;
  OVERLAPPED ov{};
  ov.hEvent = event.get();
  BOOL ok =
      read ? ReadFile(pipe, buf, size, nullptr, &ov) : WriteFile(pipe, buf, size, nullptr, &ov);
  if (ok || GetLastError() == ERROR_IO_PENDING) ok = GetOverlappedResult(pipe, &ov, done, TRUE);
  return ok != FALSE;
}

// Waits until a client has connected to `pipe`; false when it went again at
// once. Vanish() wakes the waiting listeners by connecting to them itself.
bool WaitForClient(HANDLE pipe) {
  fw::UniqueHandle event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  if (!event) return false;
  OVERLAPPED ov{};
  ov.hEvent = event.get();
  bool connected = ConnectNamedPipe(pipe, &ov) != FALSE;
  if (!connected) {
    DWORD n = 0;
    if (GetLastError() == ERROR_PIPE_CONNECTED)
      connected = true;
    else if (GetLastError() == ERROR_IO_PENDING)
      connected = GetOverlappedResult(pipe, &ov, &n, TRUE) != FALSE;
  }
  return connected;
}

void Forget(const ConnectionRef& h) {
  std::lock_guard<std::mutex> guard(g_server.lock);
  auto& c = g_server.connections;
  c.erase(std::remove(c.begin(), c.end(), h), c.end());
  if (g_server.activeOut == h) g_server.activeOut.reset();
}

// Closes every connection and stops listening: the device is gone.
void Vanish() {
  std::vector<ConnectionRef> all;
  {
    std::lock_guard<std::mutex> guard(g_server.lock);
    if (g_server.stopping.exchange(true)) return;
    all = g_server.connections;
  }
  Log("micsim: vanishing\n");
  for (const ConnectionRef& h : all) DisconnectNamedPipe(h->handle());
  // Wake every listener still waiting for a client; they see `stopping`
  // and close their instance.
  for (const std::string& n :
       {g_server.name, g_server.name + "\\PIPE01", g_server.name + "\\PIPE00"}) {
    for (int i = 0; i < 2 * kListeners; ++i) {
      fw::UniqueHandle knock(CreateFileA(n.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                         OPEN_EXISTING, 0, nullptr));
      if (!knock) break;
    }
  }
  SetEvent(g_server.stopEvent);
  g_server.outputReady.notify_all();
}

// Host to device: feed what arrives into the device model.
void ServeIn(const ConnectionRef& pipe) {
  std::vector<uint8_t> buf(kBulkPieceBytes + 64);
  for (;;) {
    DWORD got = 0;
    if (!PipeIo(pipe->handle(), true, buf.data(), static_cast<DWORD>(buf.size()), &got)) break;
    if (g_trace)
      Trace("micsim: in %p: %lu bytes, first %02x\n", pipe->handle(), got, got ? buf[0] : 0);
    std::lock_guard<std::mutex> guard(g_server.lock);
    if (g_server.stopping) break;
    g_server.model->HostWrite(buf.data(), got);
    g_server.outputReady.notify_all();
  }
  if (g_trace) Trace("micsim: in %p: ended (error %lu)\n", pipe->handle(), GetLastError());
}

// Device to host: this connection becomes the one the device answers on,
// and stays until the client closes it.
void ServeOut(const ConnectionRef& pipe) {
  {
    std::lock_guard<std::mutex> guard(g_server.lock);
    g_server.activeOut = pipe;
  }
  g_server.outputReady.notify_all();
  // A read on the device-to-host pipe only returns when the client goes.
  uint8_t b;
  DWORD got;
  while (PipeIo(pipe->handle(), true, &b, 1, &got)) {
  }
  if (g_trace) Trace("micsim: out %p: ended (error %lu)\n", pipe->handle(), GetLastError());
}

// The presence pipe: nothing to do but wait for the client to close it.
void ServeProbe(const ConnectionRef& pipe) {
  uint8_t b;
  DWORD got;
  while (PipeIo(pipe->handle(), true, &b, 1, &got)) {
  }
}

// Writes the device's output to the active PIPE00 connection, in order.
void OutputLoop() {
  std::unique_lock<std::mutex> guard(g_server.lock);
  for (;;) {
    g_server.outputReady.wait(guard, [] {
      return g_server.stopping || (g_server.activeOut && g_server.model->HasOutput()) ||
             g_server.model->Vanished();
    });
    if (g_server.stopping) return;
    std::vector<uint8_t> piece;
    if (!g_server.model->PopOutput(&piece)) {
      if (g_server.model->Vanished()) {
        guard.unlock();
        Vanish();
        return;
      }
      continue;
    }
    // Held across the unlocked write: its serving thread may end meanwhile.
    ConnectionRef out = g_server.activeOut;
    if (piece.empty()) {  // the device ended a transfer early
      g_server.activeOut.reset();
      DisconnectNamedPipe(out->handle());
      continue;
    }
    guard.unlock();
    DWORD written = 0;
    bool ok =
        PipeIo(out->handle(), false, piece.data(), static_cast<DWORD>(piece.size()), &written);
    if (g_trace)
      Trace("micsim: answer to %p: %zu bytes, %s (error %lu)\n", out->handle(), piece.size(),
            ok ? "ok" : "FAILED", ok ? 0 : GetLastError());
    guard.lock();
    if (!ok) {
      // The host had closed that connection (it opens the device anew: its
      // new connection may already be there) and read nothing of the piece.
      if (g_server.activeOut == out) g_server.activeOut.reset();
      if (written == 0) g_server.model->UnpopOutput(std::move(piece));
    }
  }
}

// Keeps one instance of `pipeName` waiting for a client, serves the client
// with `serve` until it goes, and waits again; several of these run per name.
// The client is served on this thread, not on one made for it: under Wine a
// thread started for a connection and detached at once was seen never to run,
// leaving the client waiting for ever.
HANDLE NewInstance(const std::string& pipeName) {
  return CreateNamedPipeA(pipeName.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                          PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES,
                          256 * 1024, 256 * 1024, 0, nullptr);
}

// `first` is the instance made before the listeners started.
void Listen(std::string pipeName, HANDLE first, void (*serve)(const ConnectionRef&)) {
  while (!g_server.stopping) {
    fw::UniqueHandle pipe(first != INVALID_HANDLE_VALUE ? first : NewInstance(pipeName));
    first = INVALID_HANDLE_VALUE;
    if (!pipe) {
      Log("micsim: cannot create %s (error %lu)\n", pipeName.c_str(), GetLastError());
      Sleep(200);
      continue;
    }
    bool connected = WaitForClient(pipe.get());
    if (!connected || g_server.stopping) continue;
    if (g_trace) Trace("micsim: %s connected as %p\n", pipeName.c_str(), pipe.get());
    auto connection = std::make_shared<Connection>(std::move(pipe));
    {
      std::lock_guard<std::mutex> guard(g_server.lock);
      g_server.connections.push_back(connection);
    }
    serve(connection);
    Forget(connection);
    DisconnectNamedPipe(connection->handle());
    g_server.outputReady.notify_all();
  }
}

BOOL WINAPI OnCtrl(DWORD) {
  Log("micsim: stopping\n");
  std::_Exit(0);
}

// Ends micsim when the program that started it ends.
void WatchParent() {
  DWORD self = GetCurrentProcessId(), parent = 0;
  {
    fw::UniqueHandle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snap) return;
    PROCESSENTRY32 pe{};
    pe.dwSize = sizeof pe;
    for (BOOL ok = Process32First(snap.get(), &pe); ok; ok = Process32Next(snap.get(), &pe))
      if (pe.th32ProcessID == self) parent = pe.th32ParentProcessID;
  }
  // Held by the watching thread for as long as micsim runs.
  HANDLE h = parent ? OpenProcess(SYNCHRONIZE, FALSE, parent) : nullptr;
  if (!h) return;
  fw::UniqueHandle watcher(CreateThread(
      nullptr, 0,
      [](void* parentProcess) -> DWORD {
        WaitForSingleObject(static_cast<HANDLE>(parentProcess), INFINITE);
        std::_Exit(0);
      },
      h, 0, nullptr));
}

int Usage() {
  std::fprintf(
      stderr,
      "usage: micsim [--pipe NAME] STORE_DIR [--refuse-transfer N] [--zero-length-raw N]\n"
      "              [--short-read N] [--vanish-after BYTES] [--wrong-version] [--records N]\n"
      "              [--slow-list MS] [--slow-read MS] [--hold EVENT]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string pipeName = "\\\\.\\pipe\\vtmic", store;
  DeviceFaults faults;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&](const char* what) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "micsim: %s needs a value\n", what);
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--pipe")
      pipeName = next("--pipe");
    else if (a == "--refuse-transfer")
      faults.refuseTransfer = std::atoi(next("--refuse-transfer"));
    else if (a == "--zero-length-raw")
      faults.zeroLengthRaw = std::atoi(next("--zero-length-raw"));
    else if (a == "--short-read")
      faults.shortRead = std::atoi(next("--short-read"));
    else if (a == "--vanish-after")
      faults.vanishAfter = std::strtoull(next("--vanish-after"), nullptr, 10);
    else if (a == "--wrong-version")
      faults.wrongVersion = true;
    else if (a == "--records")
      faults.records = std::atoi(next("--records"));
    else if (a == "--slow-list")
      faults.slowListMs = std::atoi(next("--slow-list"));
    else if (a == "--slow-read")
      faults.slowReadMs = std::atoi(next("--slow-read"));
    else if (a == "--hold") {
      // Manual reset: once set, everything goes on until it is reset.
      HANDLE gate = CreateEventA(nullptr, TRUE, FALSE, next("--hold"));
      if (!gate) {
        std::fprintf(stderr, "micsim: cannot make the event (error %lu)\n", GetLastError());
        return 1;
      }
      faults.hold = [gate] { WaitForSingleObject(gate, INFINITE); };
    } else if (!a.empty() && a[0] == '-')
      return Usage();
    else if (store.empty())
      store = a;
    else
      return Usage();
  }
  if (store.empty()) return Usage();
  if (const char* trace = std::getenv("VT_MICSIM_TRACE")) g_traceFile = std::fopen(trace, "a");
  g_trace = g_traceFile != nullptr;

  DeviceModel model(store, faults);
  std::string error;
  if (!model.Load(&error)) {
    std::fprintf(stderr, "micsim: %s\n", error.c_str());
    return 1;
  }
  g_server.name = pipeName;
  g_server.model = &model;
  g_server.stopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnCtrl, TRUE);
  WatchParent();

  // Every instance is there before the names can be seen, so that a client
  // that finds a name finds all its instances (a client opens the presence
  // pipe three times in a row, each while the last one is still served).
  struct Served {
    std::string name;
    void (*serve)(const ConnectionRef&);
  };
  const Served served[] = {
      {pipeName, ServeProbe}, {pipeName + "\\PIPE01", ServeIn}, {pipeName + "\\PIPE00", ServeOut}};
  std::vector<std::pair<const Served*, HANDLE>> instances;
  for (int i = 0; i < kListeners; ++i)
    for (const Served& p : served) instances.emplace_back(&p, NewInstance(p.name));
  std::vector<std::thread> threads;
  for (const auto& [p, first] : instances) threads.emplace_back(Listen, p->name, first, p->serve);
  std::printf("micsim: serving %s on %s (%u records)\n", store.c_str(), pipeName.c_str(),
              static_cast<unsigned>(model.Records().size()));
  std::fflush(stdout);

  // Returns once the device has vanished.
  OutputLoop();
  WaitForSingleObject(g_server.stopEvent, INFINITE);
  // Vanished: nothing answers any more; stay until told to end, as an
  // unplugged microphone would.
  for (;;) Sleep(1000);
}
