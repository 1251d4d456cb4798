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

const int kListeners = 8;  // instances waiting for a client, per pipe name

// A connected pipe instance. Every user of its handle holds a reference, so
// the handle is closed after its last use, never under a write or a
// disconnect on another thread.
struct Connection {
  explicit Connection(fw::UniqueHandle h) : owner(std::move(h)), handle(owner.get()) {}
  const fw::UniqueHandle owner;
  const HANDLE handle;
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
  fw::UniqueHandle stopEvent;
};
Server g_server;

void Log(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::vfprintf(stderr, fmt, args);
  va_end(args);
  std::fflush(stderr);
}

// One blocking call to its end.
bool PipeIo(HANDLE pipe, bool read, void* buf, DWORD size, DWORD* done) {
  BOOL ok = read ? ReadFile(pipe, buf, size, done, nullptr) : WriteFile(pipe, buf, size, done, nullptr);
  return ok != FALSE;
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
  for (const ConnectionRef& h : all) DisconnectNamedPipe(h->handle);
  // Wake every listener still waiting for a client; they see `stopping`
  // and close their instance.
  for (const std::string& n : {g_server.name, g_server.name + "\\PIPE01", g_server.name + "\\PIPE00"}) {
    for (int i = 0; i < 2 * kListeners; ++i) {
      fw::UniqueHandle probe(
          CreateFileA(n.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
      if (!probe) break;
    }
  }
  SetEvent(g_server.stopEvent.get());
  g_server.outputReady.notify_all();
}

// Host to device: feed what arrives into the device model.
void ServeIn(const ConnectionRef& pipe) {
  std::vector<uint8_t> buf(kBulkPieceBytes + 64);
  for (;;) {
    DWORD got = 0;
    if (!PipeIo(pipe->handle, true, buf.data(), static_cast<DWORD>(buf.size()), &got)) break;
    std::lock_guard<std::mutex> guard(g_server.lock);
    if (g_server.stopping) break;
    g_server.model->HostWrite(buf.data(), got);
    g_server.outputReady.notify_all();
  }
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
  while (PipeIo(pipe->handle, true, &b, 1, &got)) {
  }
}

// The presence pipe: nothing to do but wait for the client to close it.
void ServeProbe(const ConnectionRef& pipe) {
  uint8_t b;
  DWORD got;
  while (PipeIo(pipe->handle, true, &b, 1, &got)) {
  }
}

// Writes the device's output to the active PIPE00 connection, in order.
void OutputLoop() {
  std::unique_lock<std::mutex> guard(g_server.lock);
  for (;;) {
    g_server.outputReady.wait(guard, [] {
      return g_server.stopping ||
             (g_server.activeOut && g_server.model->HasOutput()) ||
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
      DisconnectNamedPipe(out->handle);
      continue;
    }
    guard.unlock();
    DWORD written = 0;
    bool ok = PipeIo(out->handle, false, piece.data(), static_cast<DWORD>(piece.size()), &written);
    guard.lock();
    if (!ok && g_server.activeOut == out) g_server.activeOut.reset();
  }
}

// Keeps one instance of `pipeName` waiting for a client, hands each client to
// `serve` on a thread of its own, and waits again.
void Listen(std::string pipeName, DWORD access, void (*serve)(const ConnectionRef&)) {
  while (!g_server.stopping) {
    fw::UniqueHandle pipe(CreateNamedPipeA(pipeName.c_str(), access,
                                           PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT,
                                           PIPE_UNLIMITED_INSTANCES, 256 * 1024, 256 * 1024, 0,
                                           nullptr));
    if (!pipe) {
      Log("micsim: cannot create %s (error %lu)\n", pipeName.c_str(), GetLastError());
      Sleep(200);
      continue;
    }
    // Blocks until a client comes; Vanish() wakes the waiting listeners by
    // connecting to them itself.
    BOOL connected = ConnectNamedPipe(pipe.get(), nullptr) || GetLastError() == ERROR_PIPE_CONNECTED;
    if (!connected || g_server.stopping) continue;
    auto connection = std::make_shared<Connection>(std::move(pipe));
    {
      std::lock_guard<std::mutex> guard(g_server.lock);
      g_server.connections.push_back(connection);
    }
    std::thread([connection, serve] {
      serve(connection);
      Forget(connection);
      DisconnectNamedPipe(connection->handle);
      g_server.outputReady.notify_all();
    }).detach();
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
  fw::UniqueHandle h(parent ? OpenProcess(SYNCHRONIZE, FALSE, parent) : nullptr);
  if (!h) return;
  std::thread([h = std::move(h)] {
    WaitForSingleObject(h.get(), INFINITE);
    std::_Exit(0);
  }).detach();
}

int Usage() {
  std::fprintf(stderr,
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
    if (a == "--pipe") pipeName = next("--pipe");
    else if (a == "--refuse-transfer") faults.refuseTransfer = std::atoi(next("--refuse-transfer"));
    else if (a == "--zero-length-raw") faults.zeroLengthRaw = std::atoi(next("--zero-length-raw"));
    else if (a == "--short-read") faults.shortRead = std::atoi(next("--short-read"));
    else if (a == "--vanish-after") faults.vanishAfter = std::strtoull(next("--vanish-after"), nullptr, 10);
    else if (a == "--wrong-version") faults.wrongVersion = true;
    else if (a == "--records") faults.records = std::atoi(next("--records"));
    else if (a == "--slow-list") faults.slowListMs = std::atoi(next("--slow-list"));
    else if (a == "--slow-read") faults.slowReadMs = std::atoi(next("--slow-read"));
    else if (a == "--hold") {
      // Manual reset: once set, everything goes on until it is reset.
      auto gate = std::make_shared<fw::UniqueHandle>(CreateEventA(nullptr, TRUE, FALSE, next("--hold")));
      if (!*gate) {
        std::fprintf(stderr, "micsim: cannot make the event (error %lu)\n", GetLastError());
        return 1;
      }
      faults.hold = [gate] { WaitForSingleObject(gate->get(), INFINITE); };
    }
    else if (!a.empty() && a[0] == '-') return Usage();
    else if (store.empty()) store = a;
    else return Usage();
  }
  if (store.empty()) return Usage();

  DeviceModel model(store, faults);
  std::string error;
  if (!model.Load(&error)) {
    std::fprintf(stderr, "micsim: %s\n", error.c_str());
    return 1;
  }
  g_server.name = pipeName;
  g_server.model = &model;
  g_server.stopEvent.reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  SetConsoleCtrlHandler(OnCtrl, TRUE);
  WatchParent();

  std::vector<std::thread> threads;
  for (int i = 0; i < kListeners; ++i) {
    threads.emplace_back(Listen, pipeName, PIPE_ACCESS_DUPLEX, ServeProbe);
    threads.emplace_back(Listen, pipeName + "\\PIPE01", PIPE_ACCESS_DUPLEX, ServeIn);
    threads.emplace_back(Listen, pipeName + "\\PIPE00", PIPE_ACCESS_DUPLEX, ServeOut);
  }
  std::thread output(OutputLoop);
  std::printf("micsim: serving %s on %s (%u records)\n", store.c_str(), pipeName.c_str(),
              static_cast<unsigned>(model.Records().size()));
  std::fflush(stdout);

  WaitForSingleObject(g_server.stopEvent.get(), INFINITE);
  // Vanished: nothing answers any more; stay until told to end, as an
  // unplugged microphone would.
  for (;;) Sleep(1000);
}
