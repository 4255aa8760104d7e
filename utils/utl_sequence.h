// Sequences: growing lists of items, each stamped with a time.  The floor
// readers of the sediment library hand their time-stamped floors out in one.
//
// Item k carries time t[k]; both vectors always hold len entries.  A
// sequence does not own its items unless its destroyer is asked to free
// them, which it does with free_item (g_free unless whoever fills the
// sequence says otherwise: a sequence of grids frees them as grids).
#ifndef UTL_SEQUENCE_H
#define UTL_SEQUENCE_H

#include <glib.h>

#include <vector>

struct Utl_sequence {
  std::vector<double> t;           // the time of each item
  std::vector<gpointer> data;      // the items, not owned
  gint64 len = 0;                  // number of items
  GDestroyNotify free_item = g_free;  // how utl_destroy_sequence frees an item
};

// A new empty sequence; freed by utl_destroy_sequence.
Utl_sequence *utl_create_sequence(void);

// Appends the item with its time and returns s.  A NULL sequence fails the
// check "s != NULL" and nothing is appended.
Utl_sequence *utl_add_to_sequence(Utl_sequence *s, gpointer item, double time);

// Frees the sequence; its items too (with s->free_item) when free_items is
// non-zero.  NULL is accepted.
void utl_destroy_sequence(Utl_sequence *s, gboolean free_items);

#endif
