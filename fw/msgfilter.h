// Message pre-translation: an object that sees every message its thread takes
// from the queue, in any message loop (its own, a modal dialog's, a message
// box's), before the message is dispatched. Returning true swallows the
// message. Built on a WH_GETMESSAGE hook of the thread, installed while at
// least one filter is installed on it.
#pragma once

#include <windows.h>

namespace fw {

class MessageFilter {
 public:
  MessageFilter() = default;
  virtual ~MessageFilter() { RemoveFilter(); }
  MessageFilter(const MessageFilter&) = delete;
  MessageFilter& operator=(const MessageFilter&) = delete;

  // Starts / stops seeing the calling thread's messages.
  void InstallFilter();
  void RemoveFilter();

 protected:
  // A message about to be dispatched. True: it is not dispatched.
  virtual bool PreTranslateMessage(MSG& msg) = 0;

 private:
  static LRESULT CALLBACK GetMessageHook(int code, WPARAM wp, LPARAM lp);
  bool m_installed = false;
};

}  // namespace fw
