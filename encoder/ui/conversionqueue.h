// The main window's conversion queue: the checked entries of the file list,
// from the first to the last, each identified by MPlayer and converted by
// MEncoder while the progress page shows its log lines and its bar. The
// queue is the ConversionHost of StartConversion; what it changes in the
// window around the pages goes through ConversionQueue::Window.
#pragma once

#include <windows.h>

#include <string>

#include "encoder/engine/conversion.h"
#include "encoder/engine/redirector.h"

class FileList;
class STEP1;
class STEP3;

// The queue's redirector. A read error on MEncoder's output pipe ends the
// reader without the end marker, so no WM_ENCODE_FINISHED would ever come
// and the run would hang in Encoding: such a run ends as failed instead.
class CConversionRedirector : public CDemoRedirector {
 public:
  void OnRedirectError(const wchar_t* text) override;
};

class ConversionQueue : public ConversionHost {
 public:
  // What the queue asks of the window around it.
  class Window {
   public:
    // A message box of string `id` / of `text`, under the window's modal rules.
    virtual int Ask(UINT id, UINT type) = 0;
    virtual int ShowMessageBox(const std::wstring& text, UINT type) = 0;
    // The busy label shown and the window disabled while an entry starts.
    virtual void SetBusy(bool busy) = 0;
    virtual void SetDisplayedLength(int seconds) = 0;
    // No conversion runs any more (the queue ended or was stopped): the
    // list and the language button take input again.
    virtual void OnQueueStopped() = 0;
    // The last entry is done: the Convert button becomes Exit.
    virtual void OnQueueEnded() = 0;

   protected:
    ~Window() = default;
  };

  // `appFolder` is read at each start: the folder of bin\mencoder.exe.
  ConversionQueue(Window& window, FileList& files, STEP1& filePage, STEP3& progressPage,
                  MessagePoster& owner, const std::wstring& appFolder);

  // Converts the checked entries from the first one on.
  void Begin();
  // WM_ENCODE_FINISHED: the entry's result logged, the next one started.
  void OnEncodeFinished();
  // Ends the running MEncoder; its entry stays checked.
  void Stop();
  // Stop answered Yes: "canceled" logged, the queue finished and stopped.
  void Cancel();
  // The percentage of the running conversion.
  int Percent() const { return m_redirEncoder.m_nPercent; }

  // The window's end: MEncoder ended, then the reader threads stopped and
  // joined before anything they use goes away.
  void TerminateChild();
  void ReleaseReaders();

  void AppendLog(const std::wstring& text);
  void AppendLogString(UINT id);

  // State, read by the window and the tests.
  bool m_bConverting = false;
  bool m_bFinished = false;
  int m_nCurIndex = 0;
  int m_nConverted = 0;
  std::wstring m_strOutputFolder;
  CRedirMediaInfo m_redirInfo;
  CConversionRedirector m_redirEncoder;

  // ConversionHost.
  int UpdateQualityIndex() override;
  void SetDisplayedLength(int seconds) override { m_window.SetDisplayedLength(seconds); }
  void SetOutputFolder(const std::wstring& folder) override { m_strOutputFolder = folder; }
  void SetProgressRange(int low, int high) override;
  void SetProgressPos(int pos) override;
  void ShowReinstallMessage() override;
  MessagePoster* OwnerWindow() override { return &m_owner; }

 private:
  void ConvertNext();
  void End();

  Window& m_window;
  FileList& m_files;
  STEP1& m_filePage;
  STEP3& m_progressPage;
  MessagePoster& m_owner;
  const std::wstring& m_appFolder;
};
