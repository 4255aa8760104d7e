/*
 * Keeps the time and item vectors in step by appending to both in one call, and frees items
 * through the sequence's own free_item before the sequence itself.
 */
#include "utl_sequence.h"

#include "utl_error.h"

Utl_sequence *utl_create_sequence(void) { return new Utl_sequence; }

Utl_sequence *utl_add_to_sequence(Utl_sequence *s, gpointer item, double time) {
  if (!utl_check_requirement_text(s != NULL, "s != NULL")) return s;
  s->t.push_back(time);
  s->data.push_back(item);
  s->len = (gint64)s->data.size();
  return s;
}

void utl_destroy_sequence(Utl_sequence *s, gboolean free_items) {
  if (!s) return;
  if (free_items && s->free_item)
    for (gpointer item : s->data) s->free_item(item);
  delete s;
}
