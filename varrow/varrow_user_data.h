// Runner user data that is a C++ record: constructed in the zeroed block
// that bsn_process_malloc_user_data makes for the instance, and destroyed
// before the block is freed, so that everything the record owns (vectors,
// strings, unique_ptrs) is freed with it, also after an init that failed
// half-way.
#ifndef VARROW_USER_DATA_H
#define VARROW_USER_DATA_H

#include <glib.h>

#include <new>

#include "bsn_process.h"

// The instance's record of type T, made (value-initialised) when it has
// none.  NULL for a NULL instance.
template <typename T>
T *varrow_user_data_new(Bsn_process *p) {
  static_assert(alignof(T) <= 2 * sizeof(void *), "the block is aligned for plain data only");
  if (!p) return NULL;
  if (p->data) return static_cast<T *>(p->data);
  return new (bsn_process_malloc_user_data(p, sizeof(T))) T();
}

// The instance's record, or NULL.
template <typename T>
T *varrow_user_data(const Bsn_process *p) {
  return static_cast<T *>(bsn_process_user_data(p));
}

// Destroys the record and frees its block; an instance without one (or
// NULL) is accepted.
template <typename T>
void varrow_user_data_delete(Bsn_process *p) {
  if (!p || !p->data) return;
  static_cast<T *>(p->data)->~T();
  g_free(p->data);
  p->data = NULL;
}

#endif
