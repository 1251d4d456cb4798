/*
 * Keeps a list of filters for each thread and offers them every message the thread removes from
 * its queue. The first InstallFilter on a thread sets the hook and the last RemoveFilter takes it
 * away.
 */
#include "fw/msgfilter.h"

#include <algorithm>
#include <vector>

namespace fw {

namespace {
struct ThreadFilters {
  HHOOK hook = nullptr;
  std::vector<MessageFilter*> filters;
};
// Per thread, so a filter must be removed, and therefore destroyed, on the thread that installed
// it.
thread_local ThreadFilters t_filters;
}  // namespace

void MessageFilter::InstallFilter() {
  if (m_installed) return;
  if (!t_filters.hook)
    t_filters.hook =
        ::SetWindowsHookEx(WH_GETMESSAGE, GetMessageHook, nullptr, ::GetCurrentThreadId());
  t_filters.filters.push_back(this);
  m_installed = true;
}

void MessageFilter::RemoveFilter() {
  if (!m_installed) return;
  auto& list = t_filters.filters;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  if (list.empty() && t_filters.hook) {
    ::UnhookWindowsHookEx(t_filters.hook);
    t_filters.hook = nullptr;
  }
  m_installed = false;
}

LRESULT CALLBACK MessageFilter::GetMessageHook(int code, WPARAM wp, LPARAM lp) {
  // A message only peeked at (PM_NOREMOVE) is skipped, or filters would see it again when it is
  // removed.
  if (code == HC_ACTION && wp == PM_REMOVE) {
    MSG* msg = reinterpret_cast<MSG*>(lp);
    // A copy: a filter may install or remove filters while it runs.
    std::vector<MessageFilter*> filters = t_filters.filters;
    // Filters run in the order of installation, and the first to return true ends the round.
    for (MessageFilter* f : filters) {
      if (f->PreTranslateMessage(*msg)) {
        // The hook cannot take the message back, so it becomes WM_NULL, which windows ignore.
        msg->message = WM_NULL;
        break;
      }
    }
  }
  return ::CallNextHookEx(nullptr, code, wp, lp);
}

}  // namespace fw
