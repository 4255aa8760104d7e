// The user data of a runner as a C++ record that owns what it holds.
//
// The process object hands out zeroed blocks (bsn_process_malloc_user_data)
// that a runner's destroy frees with g_free; a record with owning members
// is built into such a block and destroyed in it, so that destroy frees
// everything it holds, also after an init that failed half-way.
#ifndef VARROW_USER_DATA_H
#define VARROW_USER_DATA_H

#include <glib.h>

#include <new>

#include "bsn_process.h"

// The instance's record of type T, built now when it has none.
template <class T>
T *varrow_user_data_new(Bsn_process *p) {
  if (auto *d = static_cast<T *>(bsn_process_user_data(p))) return d;
  return new (bsn_process_malloc_user_data(p, sizeof(T))) T{};
}

// The instance's record (NULL when it has none).
template <class T>
T *varrow_user_data(const Bsn_process *p) {
  return static_cast<T *>(bsn_process_user_data(p));
}

// Destroys and frees the instance's record; NULL instances and instances
// without one are accepted.  TRUE.
template <class T>
gboolean varrow_user_data_delete(Bsn_process *p) {
  if (T *d = varrow_user_data<T>(p)) {
    d->~T();
    g_free(d);
    p->data = NULL;
  }
  return TRUE;
}

#endif
