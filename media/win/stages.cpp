/*
 * Sums processor time by stage and prints it beside the time of the whole process. Timers add the
 * calling threads' share as they end; threads adopted from a codec are read through their handles
 * when Text runs. Whatever neither covers is shown as "other". Times are held in 100 ns units
 * until they are printed.
 */
#include "media/win/stages.h"

#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>

namespace media {
namespace {

int64_t Ticks(const FILETIME& t) {
  return int64_t(uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime);
}

int64_t ProcessCpu() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  return Ticks(kernel) + Ticks(user);
}

// Brought to the 100 ns units of the processor times, so that Text can divide one by the other.
int64_t WallNow() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return int64_t(double(now.QuadPart) * 1e7 / double(frequency.QuadPart));
}

}  // namespace

int64_t ThreadCpu(HANDLE thread) {
  FILETIME created, exited, kernel, user;
  if (!GetThreadTimes(thread, &created, &exited, &kernel, &user)) return 0;
  return Ticks(kernel) + Ticks(user);
}

StageTimes::StageTimes() {
  const char* on = std::getenv("VT_MENCODER_STAGES");
  // A variable that is set but empty counts as off.
  m_on = on != nullptr && *on != '\0';
}

std::set<DWORD> StageTimes::Threads() const {
  std::set<DWORD> ids;
  if (!m_on) return ids;
  fw::UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  if (!snapshot) return ids;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot.get(), &entry); more;
       more = Thread32Next(snapshot.get(), &entry)) {
    // The snapshot lists the threads of the whole system, whatever process is asked for, so ours
    // are picked out here.
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ids.insert(entry.th32ThreadID);
  }
  return ids;
}

// Call Threads() just before the codec is opened and this just after: a thread started in between
// for another purpose would be counted for `stage` too.
void StageTimes::Adopt(Stage stage, const std::set<DWORD>& before) {
  if (!m_on) return;
  for (DWORD id : Threads()) {
    if (before.count(id) != 0) continue;
    fw::UniqueHandle thread(OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, id));
    if (thread) m_workers.emplace_back(stage, std::move(thread));
  }
}

void StageTimes::Start() {
  m_startWall = WallNow();
  m_startCpu = ProcessCpu();
}

std::string StageTimes::Text() const {
  // In the order of Stage, whose values index it: a new stage needs its name at the same place.
  static const char* const kNames[] = {"read",      "decode", "sound", "scale",
                                       "subtitles", "encode", "write"};
  int64_t cpu[int(Stage::Count)];
  for (int i = 0; i < int(Stage::Count); ++i) cpu[i] = m_cpu[i];
  // A worker's whole time since it began, added to a copy so that calling Text again does not
  // count it twice.
  for (const auto& worker : m_workers) cpu[int(worker.first)] += ThreadCpu(worker.second.get());
  double total = double(ProcessCpu() - m_startCpu) / 1e7;
  double wall = double(WallNow() - m_startWall) / 1e7;
  std::string text = "Stages (processor seconds):";
  double counted = 0;
  for (int i = 0; i < int(Stage::Count); ++i) {
    char item[64];
    std::snprintf(item, sizeof item, " %s %.2f,", kNames[i], double(cpu[i]) / 1e7);
    text += item;
    counted += double(cpu[i]) / 1e7;
  }
  char rest[160];
  // 12 processor seconds in 4 s of wall time are 3.00 cores busy.
  std::snprintf(rest, sizeof rest, " other %.2f; %.2f s in %.2f s: %.2f cores busy\n",
                total - counted, total, wall, wall > 0 ? total / wall : 0.0);
  return text + rest;
}

}  // namespace media
