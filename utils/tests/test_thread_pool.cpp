#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "utils.h"

namespace {

std::atomic<int> g_runs;
std::atomic<long> g_sum;

void count_run(void *arg) {
  g_runs++;
  g_sum += reinterpret_cast<long>(arg);
}

// A gate that work items wait at until the test opens it.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool entered = false;
  bool open = false;
};

void wait_at_gate(void *arg) {
  auto *gate = static_cast<Gate *>(arg);
  std::unique_lock lock(gate->m);
  gate->entered = true;
  gate->cv.notify_all();
  gate->cv.wait(lock, [gate] { return gate->open; });
  g_runs++;
}

// Waits until n adders wait for room in the pool's full queue, reading the
// count under the pool's own lock every millisecond; after 30 s the test
// fails instead of spinning until ctest's timeout.
void await_waiting_adders(Tpool *pool, int n) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    pthread_mutex_lock(&pool->lock);
    const int waiting = pool->adders_waiting;
    pthread_mutex_unlock(&pool->lock);
    if (waiting >= n) return;
    if (std::chrono::steady_clock::now() > until) {
      ADD_FAILURE() << "gave up after 30 s: " << waiting << " of " << n << " adders wait";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

class ThreadPool : public ::testing::Test {
 protected:
  void SetUp() override {
    g_runs = 0;
    g_sum = 0;
  }
};

}  // namespace

TEST_F(ThreadPool, RunsEveryItemFromManyAddersOnABlockingQueue) {
  Tpool *pool = NULL;
  tpool_init(&pool, 4, 3, 0);
  ASSERT_NE(pool, nullptr);
  constexpr int kAdders = 4, kItems = 500;
  std::atomic<int> accepted{0};
  std::vector<std::thread> adders;
  for (int a = 0; a < kAdders; ++a)
    adders.emplace_back([&, a] {
      for (long i = 1; i <= kItems; ++i)
        if (tpool_add_work(pool, count_run, reinterpret_cast<void *>(a * kItems + i)) == 1)
          accepted++;
    });
  for (std::thread &t : adders) t.join();
  EXPECT_EQ(accepted, kAdders * kItems);
  EXPECT_EQ(tpool_destroy(pool, 1), 0);
  const long n = kAdders * kItems;
  EXPECT_EQ(g_runs, n);
  EXPECT_EQ(g_sum, n * (n + 1) / 2);
}

TEST_F(ThreadPool, OneWorkerTakesItemsInQueueOrder) {
  static std::vector<long> order;
  order.clear();
  Tpool *pool = NULL;
  tpool_init(&pool, 1, 100, 0);
  for (long i = 0; i < 50; ++i)
    ASSERT_EQ(tpool_add_work(pool, [](void *arg) { order.push_back(reinterpret_cast<long>(arg)); },
                             reinterpret_cast<void *>(i)),
              1);
  tpool_destroy(pool, 1);
  ASSERT_EQ(order.size(), 50u);
  for (long i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
}

TEST_F(ThreadPool, FullQueueThatDoesNotWaitRefusesAtOnce) {
  Tpool *pool = NULL;
  tpool_init(&pool, 0, 1, 1);
  EXPECT_EQ(tpool_add_work(pool, count_run, NULL), 1);
  EXPECT_EQ(tpool_add_work(pool, count_run, NULL), -1);
  EXPECT_EQ(pool->queue_len, 1);
  // The item never ran; destroying frees it unrun.
  EXPECT_EQ(tpool_destroy(pool, 0), 0);
  EXPECT_EQ(g_runs, 0);
}

TEST_F(ThreadPool, DestroyWithoutFinishDropsItemsNoWorkerTook) {
  Tpool *pool = NULL;
  tpool_init(&pool, 1, 4, 0);
  Gate gate;
  ASSERT_EQ(tpool_add_work(pool, wait_at_gate, &gate), 1);
  {
    std::unique_lock lock(gate.m);
    gate.cv.wait(lock, [&] { return gate.entered; });
  }
  for (int i = 0; i < 4; ++i) ASSERT_EQ(tpool_add_work(pool, count_run, NULL), 1);

  // The adder waits for room in the full queue until the destroy refuses
  // it; the pool is then closed and stopping, while its worker is still
  // busy.  The destroy starts only once the adder waits, so that no adder
  // reaches a pool already freed.
  std::atomic<int> result{0};
  std::thread adder([&] { result = tpool_add_work(pool, count_run, NULL); });
  await_waiting_adders(pool, 1);
  std::thread destroyer([pool] { tpool_destroy(pool, 0); });
  adder.join();
  EXPECT_EQ(result, -1);
  {
    std::lock_guard lock(gate.m);
    gate.open = true;
  }
  gate.cv.notify_all();
  destroyer.join();
  EXPECT_EQ(g_runs, 1);  // the gated item only
}

TEST_F(ThreadPool, DestroyWakesAndAwaitsAddersOfAPoolWithoutWorkers) {
  Tpool *pool = NULL;
  tpool_init(&pool, 0, 2, 0);
  EXPECT_EQ(tpool_add_work(pool, count_run, NULL), 1);
  EXPECT_EQ(tpool_add_work(pool, count_run, NULL), 1);
  std::atomic<int> result{0};
  std::thread adder([&] { result = tpool_add_work(pool, count_run, NULL); });
  await_waiting_adders(pool, 1);  // the adder blocks on the full queue
  EXPECT_EQ(result, 0);
  // No worker could ever drain the queue: finishing must not wait for it.
  EXPECT_EQ(tpool_destroy(pool, 1), 0);
  adder.join();
  EXPECT_EQ(result, -1);
  EXPECT_EQ(g_runs, 0);
}

TEST_F(ThreadPool, BadArgumentsMakeOrQueueNothing) {
  Tpool *pool = reinterpret_cast<Tpool *>(1);
  ::testing::internal::CaptureStderr();
  tpool_init(&pool, 2, 0, 0);
  EXPECT_EQ(pool, nullptr);
  tpool_init(&pool, -1, 4, 0);
  EXPECT_EQ(pool, nullptr);
  EXPECT_EQ(tpool_add_work(NULL, count_run, NULL), -1);
  tpool_init(&pool, 1, 4, 0);
  EXPECT_EQ(tpool_add_work(pool, NULL, NULL), -1);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("requirement failed : (max_queue >= 1)"), std::string::npos) << err;
  EXPECT_NE(err.find("requirement failed : (n_threads >= 0)"), std::string::npos) << err;
  EXPECT_NE(err.find("requirement failed : (routine != NULL)"), std::string::npos) << err;
  EXPECT_EQ(tpool_destroy(pool, 1), 0);
  EXPECT_EQ(tpool_destroy(NULL, 1), 0);
}
