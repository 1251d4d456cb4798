// The main window's preview: our MPlayer (bin\mplayer.exe) plays the
// selected video in a window of its own inside the preview area, a child of
// the preview frame fitted to the video's aspect. The video outputs are
// tried in turn until one opens; the seek buttons and the mouse wheel
// (anywhere in the program) seek it by the player's arrow keys.
#pragma once

#include <windows.h>

#include <string>

#include "encoder/engine/redirector.h"
#include "fw/msgfilter.h"

class STEP1;

class PreviewController : private fw::MessageFilter {
 public:
  // What the preview asks of the window around it.
  class Window {
   public:
    // A message box of string `id`, under the window's modal rules.
    virtual int Ask(UINT id, UINT type) = 0;
    // The video's length in the time label.
    virtual void SetDisplayedLength(int seconds) = 0;

   protected:
    ~Window() = default;
  };

  // `appFolder` is read at each start: the folder of bin\mplayer.exe.
  PreviewController(Window& window, STEP1& filePage, MessagePoster& owner,
                    const std::wstring& appFolder);
  ~PreviewController() override;

  // Takes the window's preview frame (painted black by the window), the
  // area the player draws into (made a child of the frame) and the position
  // slider; from then on the wheel seeks.
  void Attach(HWND frame, HWND area, HWND slider);
  void Detach();

  bool IsPlaying() const { return m_bPreviewing; }
  // Starts the player on `path` and waits until its video output has opened
  // ("DirectX or Video Driver Unsupported" after 10 s): the file page's
  // button then reads Stop Preview.
  void Play(const std::wstring& path);
  // Asks the player to quit (q), ends it when it does not listen, and puts
  // the button back.
  void Stop();
  void Seek(bool forward);
  // WM_PREVIEW_STARTED: the player's window is looked for and the area
  // fitted to the video and shown.
  void OnPlayerStarted();
  // WM_PREVIEW_FINISHED.
  void OnPlayerFinished();
  // The player's position, seconds.
  int Position() const { return m_redirPlayer.m_nPosition; }

  // The window's end: the player ended, then the reader threads stopped and
  // joined before anything they use goes away.
  void TerminateChild();
  void ReleaseReaders();

  // State, read by the tests.
  bool m_bPreviewing = false;
  HWND m_hPlayerWnd = nullptr;
  HWND m_hPreviewArea = nullptr;  // a child of the preview frame, not of the window
  CRedirMediaInfo m_redirInfo;
  CRedirMPlayer m_redirPlayer;

 private:
  // Mouse wheel anywhere in the program: a seek.
  bool PreTranslateMessage(MSG& msg) override;
  // Identifies the video, then starts the player with each video output in
  // turn until one opens or is usable.
  void StartPlayer(const std::wstring& path);
  bool FindPlayerWindow();
  HWND FindPlayer() const;
  void ShowPreviewState(bool playing);

  Window& m_window;
  STEP1& m_filePage;
  MessagePoster& m_owner;
  const std::wstring& m_appFolder;
  HWND m_hFrame = nullptr;
  HWND m_hSlider = nullptr;
};
