/*
 * Runs queued calls on POSIX threads, with one mutex guarding a linked list of work items and
 * three condition variables announcing its changes. Adders append at the tail and workers take
 * from the head, then run the item with the mutex released. Shutdown goes through two flags:
 * closed turns adders away while workers keep draining, and stopping then makes the workers
 * return.
 */
#include "utl_thread_pool.h"

#include <stdio.h>
#include <string.h>

#include "utl_error.h"

namespace {

// A thread-library failure that leaves the pool unusable: the message goes
// out without a newline and the program ends.
G_NORETURN void die_with_text(const char *call, int rc) {
  fprintf(stderr, "%s %s", call, strerror(rc));
  utl_exit(-1);
}

G_NORETURN void die_with_code(const char *call, int rc) {
  fprintf(stderr, "%s %d", call, rc);
  utl_exit(-1);
}

// The pthread calls checked here return their error number, zero meaning success, so rc itself is
// reported and not errno.
void check_code(int rc, const char *call) {
  if (rc != 0) die_with_code(call, rc);
}

void check_text(int rc, const char *call) {
  if (rc != 0) die_with_text(call, rc);
}

void *tpool_thread(void *data) {
  auto *pool = static_cast<Tpool *>(data);
  for (;;) {
    pthread_mutex_lock(&pool->lock);
    while (pool->queue_len == 0 && !pool->stopping)
      pthread_cond_wait(&pool->not_empty, &pool->lock);
    // Items still queued now belong to tpool_destroy.
    if (pool->stopping) {
      pthread_mutex_unlock(&pool->lock);
      return NULL;
    }

    Tpool_work *work = pool->head;
    // The length before the removal tells whether the queue was full. With max_queue 4, taking the
    // fourth item leaves 3 and wakes the adders; going from 3 to 2 wakes nobody, since adders wait
    // only while the queue is full.
    const int len_before = pool->queue_len--;
    if (pool->queue_len == 0)
      pool->head = pool->tail = NULL;
    else
      pool->head = work->next;
    if (!pool->no_wait_when_full && len_before == pool->max_queue)
      pthread_cond_broadcast(&pool->not_full);
    // Empty means that nothing is queued; items already taken may still be running, which the
    // joins in tpool_destroy wait for.
    if (pool->queue_len == 0) pthread_cond_broadcast(&pool->empty);
    pthread_mutex_unlock(&pool->lock);

    // The item is already unlinked, so this worker alone frees it. Only the node is deleted; arg
    // stays the business of the routine.
    work->routine(work->arg);
    delete work;
  }
}

}  // namespace

void tpool_init(Tpool **pool, int n_threads, int max_queue, int no_wait_when_full) {
  utl_check_requirement_or_return(pool != NULL, );
  *pool = NULL;
  utl_check_requirement_or_return(n_threads >= 0, );
  utl_check_requirement_or_return(max_queue >= 1, );

  // The parentheses zero the flags, counters and list pointers, which the workers read as soon as
  // they start.
  auto *p = new Tpool();
  p->n_threads = n_threads;
  p->max_queue = max_queue;
  p->no_wait_when_full = no_wait_when_full;
  p->threads.resize(static_cast<size_t>(n_threads));
  check_text(pthread_mutex_init(&p->lock, NULL), "pthread_mutex_init");
  check_text(pthread_cond_init(&p->not_empty, NULL), "pthread_cond_init");
  check_text(pthread_cond_init(&p->not_full, NULL), "pthread_cond_init");
  check_text(pthread_cond_init(&p->empty, NULL), "pthread_cond_init");

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setscope(&attr, PTHREAD_SCOPE_SYSTEM);
  for (pthread_t &thread : p->threads)
    check_code(pthread_create(&thread, &attr, tpool_thread, p), "pthread_create");
  pthread_attr_destroy(&attr);
  *pool = p;
}

int tpool_add_work(Tpool *pool, void (*routine)(void *), void *arg) {
  utl_check_requirement_or_return(pool != NULL, -1);
  utl_check_requirement_or_return(routine != NULL, -1);

  pthread_mutex_lock(&pool->lock);
  if (pool->queue_len >= pool->max_queue) {
    if (pool->no_wait_when_full) {
      pthread_mutex_unlock(&pool->lock);
      return -1;
    }
    ++pool->adders_waiting;
    while (pool->queue_len >= pool->max_queue && !pool->stopping && !pool->closed)
      pthread_cond_wait(&pool->not_full, &pool->lock);
    --pool->adders_waiting;
    // A destroy in progress may be waiting for the last adder to leave
    // before it frees the pool.
    if (pool->adders_waiting == 0 && (pool->stopping || pool->closed))
      pthread_cond_broadcast(&pool->empty);
  }
  // Reached both with room at once and after a wait; a wait ended by shutdown must not queue
  // anything.
  if (pool->stopping || pool->closed) {
    pthread_mutex_unlock(&pool->lock);
    return -1;
  }

  auto *work = new Tpool_work{routine, arg, NULL};
  if (pool->queue_len == 0) {
    pool->head = pool->tail = work;
    // Workers sleep only on an empty queue, so only the first item needs to wake them. It wakes
    // all of them, because items added behind it send no signal.
    pthread_cond_broadcast(&pool->not_empty);
  } else {
    pool->tail->next = work;
    pool->tail = work;
  }
  ++pool->queue_len;
  pthread_mutex_unlock(&pool->lock);
  return 1;
}

int tpool_destroy(Tpool *pool, int finish) {
  if (!pool) return 0;
  check_code(pthread_mutex_lock(&pool->lock), "pthread_mutex_lock");
  if (pool->closed || pool->stopping) {
    check_code(pthread_mutex_unlock(&pool->lock), "pthread_mutex_unlock");
    return 0;
  }

  pool->closed = 1;
  // Adders waiting for room are refused from now on.
  check_code(pthread_cond_broadcast(&pool->not_full), "pthread_cond_broadcast");
  // Without workers nothing would ever empty the queue.
  if (finish && pool->n_threads > 0)
    while (pool->queue_len != 0)
      check_code(pthread_cond_wait(&pool->empty, &pool->lock), "pthread_cond_wait");

  // Set only after the drain, because a worker tests stopping before it takes an item and would
  // leave the rest queued.
  pool->stopping = 1;
  check_code(pthread_cond_broadcast(&pool->not_empty), "pthread_cond_broadcast");
  check_code(pthread_cond_broadcast(&pool->not_full), "pthread_cond_broadcast");
  // No adder may still be inside the pool when it is freed.
  while (pool->adders_waiting > 0)
    check_code(pthread_cond_wait(&pool->empty, &pool->lock), "pthread_cond_wait");
  // Workers need the lock to see stopping and return, so it must be released before the joins.
  check_code(pthread_mutex_unlock(&pool->lock), "pthread_mutex_unlock");

  for (pthread_t thread : pool->threads) check_code(pthread_join(thread, NULL), "pthread_join");

  for (Tpool_work *work = pool->head; work;) {
    Tpool_work *next = work->next;
    delete work;
    work = next;
  }
  pthread_cond_destroy(&pool->empty);
  pthread_cond_destroy(&pool->not_full);
  pthread_cond_destroy(&pool->not_empty);
  pthread_mutex_destroy(&pool->lock);
  delete pool;
  return 0;
}
