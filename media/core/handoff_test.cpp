// The hand-over between the conversion's threads: order, the bound, the end
// and giving up, with real threads on both sides.
#include "media/core/handoff.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace media {
namespace {

using namespace std::chrono_literals;

TEST(Handoff, EverythingArrivesInOrderAndTheProducerNeverRunsFurtherAheadThanTheBound) {
  Handoff<std::unique_ptr<int>> q(3);
  std::atomic<int> pushed{0}, taken{0}, mostAhead{0};
  std::thread producer([&] {
    for (int i = 0; i < 2000; ++i) {
      ASSERT_TRUE(q.Push(std::make_unique<int>(i)));
      int ahead = ++pushed - taken;
      if (ahead > mostAhead) mostAhead = ahead;
    }
    q.Close();
  });
  std::vector<int> got;
  std::unique_ptr<int> item;
  while (q.Pop(&item)) {
    got.push_back(*item);
    ++taken;
    if (got.size() % 100 == 0) std::this_thread::sleep_for(1ms);  // a slow consumer now and then
  }
  producer.join();
  ASSERT_EQ(got.size(), 2000u);
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(got[size_t(i)], i);
  // Counted on the producer's side after each push: at most the bound plus
  // the one the consumer was holding.
  EXPECT_LE(mostAhead.load(), 4);
}

TEST(Handoff, UnboundedItemsNeverWaitAndKeepTheirPlaceAmongTheOthers) {
  Handoff<int> q(1);
  ASSERT_TRUE(q.Push(1));
  for (int i = 2; i <= 50; ++i) ASSERT_TRUE(q.Push(i, false));  // would wait if bounded
  q.Close();
  int item = 0, expected = 1;
  while (q.Pop(&item)) EXPECT_EQ(item, expected++);
  EXPECT_EQ(expected, 51);
}

TEST(Handoff, StopWakesAWaitingProducerAndConsumerAndEndsBothSides) {
  Handoff<int> full(1), empty(1);
  ASSERT_TRUE(full.Push(1));
  std::atomic<int> results{0};
  std::thread producer([&] { results += full.Push(2) ? 100 : 1; });
  std::thread consumer([&] {
    int item;
    results += empty.Pop(&item) ? 100 : 1;
  });
  std::this_thread::sleep_for(50ms);  // both waiting
  full.Stop();
  empty.Stop();
  producer.join();
  consumer.join();
  EXPECT_EQ(results.load(), 2);
  int item;
  EXPECT_FALSE(full.Pop(&item)) << "what was left is dropped";
  EXPECT_FALSE(empty.Push(3, false));
}

}  // namespace
}  // namespace media
