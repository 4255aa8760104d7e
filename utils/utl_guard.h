// Guards for what a function owns only for its own lifetime: a
// std::unique_ptr whose deleter is the object's own free function, so that
// every return path frees it and nothing is declared again per file.
//
//   Utl_owned_str name(g_strdup_printf("%s.log", base));    // g_free
//   Utl_owned_strv words(g_strsplit(line, ";", -1));         // g_strfreev
//   Utl_owned_file fp(fopen(path, "rb"));                    // fclose
//   Utl_owned<Bsn_sediment, bsn_sediment_destroy> s(...);    // any free(T *)
//   Utl_owned_rows table(utl_dlm_read(...));                 // utl_free_void_2
//
// .get() lends the pointer, .release() hands it on to a caller that then
// owns it.  The free function is called only for a pointer that is not
// NULL.  A free function with more arguments than the pointer (a grid and
// its data flag) is given as a function of one argument of its own.
#ifndef UTL_GUARD_H
#define UTL_GUARD_H

#include <glib.h>
#include <stdio.h>

#include <memory>

#include "utl_mem.h"

// The deleter that calls Free(p).
template <auto Free>
struct Utl_free_with {
  template <class T>
  void operator()(T *p) const {
    if (p) Free(p);
  }
};

// T, freed by Free when the guard goes.
template <class T, auto Free>
using Utl_owned = std::unique_ptr<T, Utl_free_with<Free>>;

// The guards of GLib's memory and of streams.
using Utl_owned_str = Utl_owned<char, g_free>;
using Utl_owned_strv = Utl_owned<char *, g_strfreev>;
using Utl_owned_file = Utl_owned<FILE, fclose>;

// A two-level table of doubles made by utl_alloc_2 (the delimited-text
// readers' tables, the models' deposits per grain and node).
inline void utl_free_dbl_rows(double **rows) { utl_free_void_2(reinterpret_cast<void **>(rows)); }
using Utl_owned_rows = Utl_owned<double *, utl_free_dbl_rows>;

#endif
