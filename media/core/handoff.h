// The hand-over between two threads of a pipeline: first in, first out, and
// bounded, so that a stage that runs ahead waits for the next instead of
// piling up work (and memory). Items pushed as unbounded never wait: for
// small things whose producer is held back elsewhere. Portable.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

namespace media {

template <typename T>
class Handoff {
 public:
  explicit Handoff(size_t capacity) : m_capacity(capacity < 1 ? 1 : capacity) {}

  // Adds an item at the end, waiting while bounded items fill the capacity.
  // False (and the item dropped) once the pipeline has stopped.
  bool Push(T item, bool bounded = true) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (bounded) m_space.wait(lock, [&] { return m_stopped || m_bounded < m_capacity; });
    if (m_stopped) return false;
    m_items.emplace_back(std::move(item), bounded);
    if (bounded) ++m_bounded;
    m_ready.notify_one();
    return true;
  }

  // The oldest item, waiting while there is none. False when the producer
  // has closed and everything was taken, or the pipeline has stopped.
  bool Pop(T* item) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_ready.wait(lock, [&] { return m_stopped || m_closed || !m_items.empty(); });
    if (m_stopped || m_items.empty()) return false;
    *item = std::move(m_items.front().first);
    if (m_items.front().second) {
      --m_bounded;
      m_space.notify_one();
    }
    m_items.pop_front();
    return true;
  }

  // No more items will come: Pop hands out what is left, then says so.
  void Close() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = true;
    m_ready.notify_all();
  }

  // The pipeline gives up (a stage failed): every Push and Pop, waiting or
  // not, returns false from now on, and the items left are dropped.
  void Stop() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopped = true;
    m_items.clear();
    m_bounded = 0;
    m_ready.notify_all();
    m_space.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_ready, m_space;
  std::deque<std::pair<T, bool>> m_items;  // the item, and whether it counts against the capacity
  size_t m_capacity;
  size_t m_bounded = 0;
  bool m_closed = false;
  bool m_stopped = false;
};

}  // namespace media
