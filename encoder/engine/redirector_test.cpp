// CRedirector with real child processes under Wine.
#include "encoder/engine/redirector.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "encoder/app/appfolder.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The path is quoted here because StartChild passes the command line on as it is, and the folder
// may contain spaces; the mode follows as the child's one argument.
std::wstring Child(const wchar_t* mode) {
  return L"\"" + GetAppFolder() + L"redir_child.exe\" " + mode;
}

// Keeps what the hooks deliver in order of arrival. The hooks run on the reader thread, so both
// vectors are guarded by `lock`; the tests read them directly only while no reader runs, and go
// through Pieces() otherwise.
class Recorder : public CRedirector {
 public:
  // The reader has to stop here, while the lock and the vectors still exist: the base destructor
  // runs only after they are destroyed.
  ~Recorder() override { ReleaseChildBase(); }
  void OnChildOutput(const wchar_t* text) override {
    std::lock_guard<std::mutex> guard(lock);
    pieces.emplace_back(text);
  }
  void OnRedirectError(const wchar_t* text) override {
    std::lock_guard<std::mutex> guard(lock);
    errors.emplace_back(text);
  }
  std::vector<std::wstring> Pieces() {
    std::lock_guard<std::mutex> guard(lock);
    return pieces;
  }
  // Polls the reader's thread id until it is 0. The time-out turns a hung reader into a failed
  // test, and the unsigned subtraction stays right when the tick count wraps.
  bool WaitForEnd(DWORD ms = 20000) {
    DWORD start = GetTickCount();
    while (m_dwThreadId != 0) {
      if (GetTickCount() - start > ms) return false;
      Sleep(10);
    }
    return true;
  }
  std::mutex lock;
  std::vector<std::wstring> pieces, errors;
};

// The handles this process holds, as the system lists them for every
// process (GetProcessHandleCount answers 0 under Wine whatever is open).
struct HandleEntry {
  void* object;
  ULONG_PTR process;
  ULONG_PTR value;
  ULONG access;
  USHORT backTrace, type;
  ULONG attributes, reserved;
};
// The head of the system's answer: `count` entries follow one another in memory from `entries` on,
// past the declared bound of 1.
struct HandleTable {
  ULONG_PTR count, reserved;
  HandleEntry entries[1];
};

// Takes a snapshot of the whole system's handle table and counts the entries that carry this
// process's id. A failed query fails the running test and gives 0.
DWORD HandleCount() {
  using Query = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
  static const Query query = reinterpret_cast<Query>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  const ULONG kExtendedHandleInformation = 64;
  const LONG kLengthMismatch = static_cast<LONG>(0xC0000004);
  // ULONG_PTR elements keep the buffer aligned for the table that is read out of it.
  std::vector<ULONG_PTR> buf(1 << 16);
  for (;;) {
    ULONG needed = 0;
    ULONG bytes = static_cast<ULONG>(buf.size() * sizeof(ULONG_PTR));
    LONG status = query ? query(kExtendedHandleInformation, buf.data(), bytes, &needed) : -1;
    if (status == kLengthMismatch) {
      // Handles can be opened between two calls, so the new size has 1024 elements to spare and is
      // at least doubled. With 8-byte elements, 65536 of them and 600000 bytes needed, 75000 +
      // 1024 = 76024 loses to 131072.
      buf.resize(std::max<size_t>(needed / sizeof(ULONG_PTR) + 1024, buf.size() * 2));
      continue;
    }
    if (status < 0) {
      ADD_FAILURE() << "no handle list: status " << std::hex << status;
      return 0;
    }
    break;
  }
  const HandleTable* table = reinterpret_cast<const HandleTable*>(buf.data());
  DWORD n = 0;
  for (ULONG_PTR i = 0; i < table->count; ++i)
    n += table->entries[i].process == GetCurrentProcessId();
  return n;
}

// Proves the counter itself first, since the leak tests below rest on it.
TEST(HandleCount, SeesOneMoreOpenHandle) {
  DWORD before = HandleCount();
  ASSERT_GT(before, 0u);
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(HandleCount(), before + 1);
  CloseHandle(event);
  EXPECT_EQ(HandleCount(), before);
}

TEST(Redirector, SilentChildGivesExactlyOneEndMarker) {
  Recorder r;
  ASSERT_TRUE(r.StartChild(Child(L"silent")));
  EXPECT_NE(r.m_pi.dwThreadId, 0u);
  ASSERT_TRUE(r.WaitForEnd());
  EXPECT_EQ(r.Pieces(), std::vector<std::wstring>{L"\r\n<EXIT>: Child process ended\r\n"});
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(r.m_hChildProcess.load(), nullptr);
}

TEST(Redirector, MissingProgramReportsFileNotFoundAndLeaksNothing) {
  Recorder warmup;  // the first run loads what the system keeps open afterwards
  warmup.StartChild(L"\"C:\\no\\such\\program.exe\"");
  DWORD before = HandleCount();
  Recorder r;
  // Clears what the warm-up left behind, so the code checked next must come from this StartChild.
  SetLastError(0);
  EXPECT_FALSE(r.StartChild(L"\"C:\\no\\such\\program.exe\" arg"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << "kept for the caller";
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0], L"Redirect console error: 2\r\n");
  EXPECT_TRUE(r.pieces.empty());
  EXPECT_EQ(r.m_dwThreadId, 0u);
  EXPECT_EQ(HandleCount(), before) << "no handle stays open";
}

// 1000 characters in pieces of at most 255 need at least four, as 3 x 255 is only 765; the end
// marker makes five.
TEST(Redirector, ABurstArrivesInOrderedPiecesOfAtMost255) {
  Recorder r;
  ASSERT_TRUE(r.StartChild(Child(L"burst")));
  ASSERT_TRUE(r.WaitForEnd());
  std::vector<std::wstring> pieces = r.Pieces();
  ASSERT_GE(pieces.size(), 5u);
  EXPECT_EQ(pieces.back(), L"\r\n<EXIT>: Child process ended\r\n");
  std::wstring all;
  // Leaves out the last piece, the end marker.
  for (size_t i = 0; i + 1 < pieces.size(); ++i) {
    EXPECT_LE(pieces[i].size(), 255u);
    all += pieces[i];
  }
  std::wstring expected;
  // The repeating alphabet makes a lost or swapped piece show in the joined text.
  for (int i = 0; i < 1000; ++i) expected += static_cast<wchar_t>(L'A' + i % 26);
  EXPECT_EQ(all, expected);
  EXPECT_GE(pieces.size() - 1, 4u);
}

// The pieces are joined before the comparison because where they are cut depends on timing; only
// the order of the text is fixed.
TEST(Redirector, StandardErrorComesThroughTheSameHook) {
  Recorder r;
  ASSERT_TRUE(r.StartChild(Child(L"interleave")));
  ASSERT_TRUE(r.WaitForEnd());
  std::wstring all;
  for (const std::wstring& p : r.Pieces()) all += p;
  EXPECT_EQ(all,
            L"out0\nerr0\nout1\nerr1\nout2\nerr2\nout3\nerr3\nout4\nerr4\n"
            L"\r\n<EXIT>: Child process ended\r\n");
}

TEST(Redirector, ReleaseIsHarmlessWhenIdleOrRepeated) {
  Recorder never;
  never.ReleaseChild();
  never.ReleaseChild();
  EXPECT_TRUE(never.errors.empty());
  Recorder r;
  ASSERT_TRUE(r.StartChild(Child(L"silent")));
  ASSERT_TRUE(r.WaitForEnd());
  r.ReleaseChild();
  r.ReleaseChild();
  // Still one piece: releasing after the reader's own end adds no second end marker.
  EXPECT_EQ(r.Pieces().size(), 1u);
}

TEST(Redirector, ReleaseWhileTheChildRunsLeavesItRunning) {
  Recorder r;
  ASSERT_TRUE(r.StartChild(Child(L"forever")));
  // Noted now because the release closes the redirector's handles; the child is opened again by
  // this id below.
  DWORD pid = r.m_pi.dwProcessId;
  DWORD start = GetTickCount();
  while (r.Pieces().empty() && GetTickCount() - start < 10000) Sleep(10);
  ASSERT_EQ(r.Pieces().size(), 1u);
  EXPECT_EQ(r.Pieces()[0], L"alive\n");
  DWORD t0 = GetTickCount();
  r.ReleaseChild();
  EXPECT_LT(GetTickCount() - t0, 1000u) << "the reader ends within about one poll";
  EXPECT_EQ(r.m_dwThreadId, 0u);
  EXPECT_EQ(r.m_hChildProcess.load(), nullptr);
  // The end marker stands for the child's end, so a run that was merely released must not deliver
  // it.
  for (const std::wstring& p : r.Pieces()) EXPECT_EQ(p.find(L"<EXIT>"), std::wstring::npos);
  HANDLE child = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
  ASSERT_NE(child, nullptr);
  // A zero wait only asks for the state: a time-out means the process has not ended.
  EXPECT_EQ(WaitForSingleObject(child, 0), static_cast<DWORD>(WAIT_TIMEOUT))
      << "the child keeps running";
  // The release left the child running, so the test has to end it itself.
  TerminateProcess(child, 0);
  CloseHandle(child);
}

TEST(Redirector, RunsBackToBackAndRacingReleasesLeakNothing) {
  Recorder r;
  ASSERT_TRUE(r.StartChild(Child(L"silent")));
  ASSERT_TRUE(r.WaitForEnd());
  // Counted after one complete run, so that what the first run loads for good is already included.
  DWORD before = HandleCount();
  for (int i = 0; i < 15; ++i) {
    // The next run while the previous reader may still be ending.
    ASSERT_TRUE(r.StartChild(Child(L"silent")));
    ASSERT_TRUE(r.StartChild(Child(L"forever")));
    // The owner releases while the reader sees the child's end and releases too.
    HANDLE child = r.m_hChildProcess.load();
    DWORD pid = r.m_pi.dwProcessId;
    // A handle of the test's own: the reader may close the redirector's at any moment once the
    // child dies.
    HANDLE killer = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
    ASSERT_NE(child, nullptr);
    TerminateProcess(killer, 0);
    r.ReleaseChild();
    WaitForSingleObject(killer, 5000);
    CloseHandle(killer);
  }
  ASSERT_TRUE(r.WaitForEnd());
  Sleep(200);
  // The loop starts 30 children, so even one handle lost per run would far exceed the allowance of
  // 2.
  EXPECT_LE(HandleCount(), before + 2) << "nothing accumulates run after run";
  EXPECT_TRUE(r.errors.empty());
}

// A reader stuck in a hook is killed after its time-out; whatever it held,
// the redirector can be released and used again.
class StuckRecorder : public Recorder {
 public:
  // Blocks before Recorder takes its lock. A thread killed while holding the mutex would leave it
  // locked, and the next Pieces() would wait forever.
  void OnChildOutput(const wchar_t* text) override {
    if (stuck) {
      entered = true;
      Sleep(INFINITE);
    }
    Recorder::OnChildOutput(text);
  }
  // Atomic because the test thread and the reader thread share them.
  std::atomic<bool> stuck{true}, entered{false};
};

TEST(Redirector, AKilledReaderLeavesTheRedirectorUsable) {
  StuckRecorder r;
  ASSERT_TRUE(r.StartChild(Child(L"forever")));
  DWORD pid = r.m_pi.dwProcessId;
  DWORD start = GetTickCount();
  while (!r.entered && GetTickCount() - start < 10000) Sleep(10);
  ASSERT_TRUE(r.entered);
  // The reader never leaves the hook, so this call runs into the time-out, kills it and reports
  // that through OnRedirectError.
  r.ReleaseChild();
  EXPECT_EQ(r.errors, std::vector<std::wstring>{L"The redir thread is dead\r\n"});
  EXPECT_EQ(r.m_dwThreadId, 0u);
  r.ReleaseChild();
  HANDLE child = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
  if (child) {
    TerminateProcess(child, 0);
    CloseHandle(child);
  }
  // Cleared before the next start, or the new reader would block as well.
  r.stuck = false;
  ASSERT_TRUE(r.StartChild(Child(L"silent")));
  ASSERT_TRUE(r.WaitForEnd());
  // Only the second run shows up: the first run's output was held in the blocked hook and never
  // recorded.
  EXPECT_EQ(r.Pieces(), std::vector<std::wstring>{L"\r\n<EXIT>: Child process ended\r\n"});
}

}  // namespace
