// What the process runners share: their user data as a C++ record, and the
// names of the files their groups give.
//
// User data.  The process object hands a runner one zeroed block
// (bsn_process_malloc_user_data), which the runner's destroy frees with
// g_free.  A runner whose record owns members (strings, readers, sequences,
// grids) has the record constructed in that block at init and destroyed in
// place before the block goes: an init that fails half-way leaves a record
// whose members free whatever they were given, and destroy accepts an
// instance without user data.
#ifndef VARROW_RUNNER_UTIL_H
#define VARROW_RUNNER_UTIL_H

#include <glib.h>

#include <cstddef>
#include <new>
#include <string>

#include "bsn_process.h"

// The instance's record: a new T in the process object's block, or the
// record made by an earlier call.  NULL for a NULL instance.
template <class T>
T *varrow_user_data_new(Bsn_process *p) {
  static_assert(alignof(T) <= alignof(std::max_align_t), "GLib blocks are malloc-aligned");
  if (!p) return NULL;
  if (void *d = bsn_process_user_data(p)) return static_cast<T *>(d);
  return new (bsn_process_malloc_user_data(p, sizeof(T))) T();
}

// The instance's record made by varrow_user_data_new<T>; NULL when there is
// none.
template <class T>
T *varrow_user_data(const Bsn_process *p) {
  return static_cast<T *>(bsn_process_user_data(p));
}

// Destroys the record and frees its block; nothing for a NULL instance or
// one without user data.
template <class T>
void varrow_user_data_delete(Bsn_process *p) {
  if (!p || !p->data) return;
  static_cast<T *>(p->data)->~T();
  g_free(p->data);
  p->data = NULL;
}

// A file named in the instance's group: the name itself when it is
// absolute, otherwise the name inside the group's "prefix" (the input
// directory; "." when the instance has none).
std::string varrow_process_file(const Bsn_process *p, const char *name);

#endif
