// A pool of POSIX worker threads fed from a bounded queue of work items.
//
// Items are taken in queue order by whichever worker is free and run
// outside the pool's lock, so they run concurrently and finish in no set
// order.  Adding to a full queue either waits for room or, for a pool made
// with no_wait_when_full, is refused at once.
//
// Shutdown is tpool_destroy: no more work is accepted; with finish set the
// queued items are first run; adders still waiting for room are woken,
// refused, and waited for; the workers end and everything is freed.  A
// pool with no workers never runs its items, so tpool_destroy does not wait
// for its queue to drain even with finish set.  The pool is freed by the
// call: destroy it once.
//
// A failing thread-library call while the pool is made or destroyed writes
// its message to standard error and ends the program with status -1.
#ifndef UTL_THREAD_POOL_H
#define UTL_THREAD_POOL_H

#include <pthread.h>

#include <vector>

// One queued call routine(arg); owned by the queue until a worker takes it.
struct Tpool_work {
  void (*routine)(void *);
  void *arg;
  Tpool_work *next;
};

struct Tpool {
  int n_threads;          // number of workers
  int max_queue;          // queue length at which the queue is full
  int no_wait_when_full;  // refuse instead of waiting when full
  std::vector<pthread_t> threads;  // n_threads handles
  int queue_len;          // items queued
  Tpool_work *head;       // first queued item, NULL when empty
  Tpool_work *tail;       // last queued item, NULL when empty
  pthread_mutex_t lock;   // guards every field
  pthread_cond_t not_empty;  // work arrived, or shutdown began
  pthread_cond_t not_full;   // room in the queue, or shutdown began
  pthread_cond_t empty;      // the last queued item was taken, or an
                             // adder left a pool being destroyed
  int closed;             // no more work accepted
  int stopping;           // the workers are to end
  int adders_waiting;     // adders waiting for room
};

// Makes a pool of n_threads workers (0 or more) whose queue holds at most
// max_queue items (1 or more) and stores it in *pool; *pool is NULL after
// a failed requirement check.  Freed by tpool_destroy.
void tpool_init(Tpool **pool, int n_threads, int max_queue, int no_wait_when_full);

// Queues routine(arg): 1 when queued, -1 when refused (full pool that does
// not wait, pool being destroyed, NULL pool or routine).
int tpool_add_work(Tpool *pool, void (*routine)(void *), void *arg);

// Shuts the pool down and frees it; with finish set (nonzero) every queued
// item runs first (when the pool has workers), otherwise items not yet
// taken are dropped.  Returns 0.  Accepts NULL.
int tpool_destroy(Tpool *pool, int finish);

#endif
