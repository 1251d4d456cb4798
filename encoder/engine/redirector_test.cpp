// CRedirector with real child processes under Wine.
#include "encoder/engine/redirector.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "encoder/app/appfolder.h"

#include <mutex>
#include <string>
#include <vector>

namespace {

std::wstring Child(const wchar_t* mode) {
  return L"\"" + GetAppFolder() + L"redir_child.exe\" " + mode;
}

class Recorder : public CRedirector {
 public:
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

DWORD HandleCount() {
  DWORD n = 0;
  GetProcessHandleCount(GetCurrentProcess(), &n);
  return n;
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
  SetLastError(0);
  EXPECT_FALSE(r.StartChild(L"\"C:\\no\\such\\program.exe\" arg"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << "kept for the caller";
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0], L"Redirect console error: 2\r\n");
  EXPECT_TRUE(r.pieces.empty());
  EXPECT_EQ(r.m_dwThreadId, 0u);
  EXPECT_EQ(HandleCount(), before) << "no handle stays open";
}

TEST(Redirector, ABurstArrivesInOrderedPiecesOfAtMost255) {
  Recorder r;
  ASSERT_TRUE(r.StartChild(Child(L"burst")));
  ASSERT_TRUE(r.WaitForEnd());
  std::vector<std::wstring> pieces = r.Pieces();
  ASSERT_GE(pieces.size(), 5u);
  EXPECT_EQ(pieces.back(), L"\r\n<EXIT>: Child process ended\r\n");
  std::wstring all;
  for (size_t i = 0; i + 1 < pieces.size(); ++i) {
    EXPECT_LE(pieces[i].size(), 255u);
    all += pieces[i];
  }
  std::wstring expected;
  for (int i = 0; i < 1000; ++i) expected += static_cast<wchar_t>(L'A' + i % 26);
  EXPECT_EQ(all, expected);
  EXPECT_GE(pieces.size() - 1, 4u);
}

TEST(Redirector, StandardErrorComesThroughTheSameHook) {
  Recorder r;
  ASSERT_TRUE(r.StartChild(Child(L"interleave")));
  ASSERT_TRUE(r.WaitForEnd());
  std::wstring all;
  for (const std::wstring& p : r.Pieces()) all += p;
  EXPECT_EQ(all, L"out0\nerr0\nout1\nerr1\nout2\nerr2\nout3\nerr3\nout4\nerr4\n"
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
  EXPECT_EQ(r.Pieces().size(), 1u);
}

TEST(Redirector, ReleaseWhileTheChildRunsLeavesItRunning) {
  Recorder r;
  ASSERT_TRUE(r.StartChild(Child(L"forever")));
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
  for (const std::wstring& p : r.Pieces()) EXPECT_EQ(p.find(L"<EXIT>"), std::wstring::npos);
  HANDLE child = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(WaitForSingleObject(child, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the child keeps running";
  TerminateProcess(child, 0);
  CloseHandle(child);
}

TEST(Redirector, RunsBackToBackAndRacingReleasesLeakNothing) {
  Recorder r;
  ASSERT_TRUE(r.StartChild(Child(L"silent")));
  ASSERT_TRUE(r.WaitForEnd());
  DWORD before = HandleCount();
  for (int i = 0; i < 15; ++i) {
    // The next run while the previous reader may still be ending.
    ASSERT_TRUE(r.StartChild(Child(L"silent")));
    ASSERT_TRUE(r.StartChild(Child(L"forever")));
    // The owner releases while the reader sees the child's end and releases too.
    HANDLE child = r.m_hChildProcess.load();
    DWORD pid = r.m_pi.dwProcessId;
    HANDLE killer = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
    ASSERT_NE(child, nullptr);
    TerminateProcess(killer, 0);
    r.ReleaseChild();
    WaitForSingleObject(killer, 5000);
    CloseHandle(killer);
  }
  ASSERT_TRUE(r.WaitForEnd());
  Sleep(200);
  EXPECT_LE(HandleCount(), before + 2) << "nothing accumulates run after run";
  EXPECT_TRUE(r.errors.empty());
}

}  // namespace
