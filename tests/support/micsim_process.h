// micsim started for a test on a pipe name of its own, with VT_DEVICE_PATH
// pointing at it for this process and the programs it starts.
#pragma once

#include <windows.h>

#include <string>

#include "tests/support/wintest.h"

namespace testsim {

class Micsim {
 public:
  explicit Micsim(const std::string& store, const std::string& faults = "") {
    static int counter = 0;
    name = "\\\\.\\pipe\\vtmic-test-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(++counter);
    std::string args = "--pipe \"" + name + "\" \"" + store + "\" " + faults;
    started = process.Start(wintest::ExeDir() + "micsim.exe", args);
    ready =
        started && wintest::WaitUntil(
                       [&] {
                         for (const std::string& n : {name, name + "\\PIPE01", name + "\\PIPE00"})
                           if (!WaitNamedPipeA(n.c_str(), 50)) return false;
                         return true;
                       },
                       15000);
    SetEnvironmentVariableA("VT_DEVICE_PATH", name.c_str());
  }
  ~Micsim() {
    SetEnvironmentVariableA("VT_DEVICE_PATH", nullptr);
    process.Kill();
  }
  Micsim(const Micsim&) = delete;
  Micsim& operator=(const Micsim&) = delete;

  std::string name;
  wintest::Process process;
  bool started = false, ready = false;
};

}  // namespace testsim
