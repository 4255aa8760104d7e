/*
 * Builds two-dimensional arrays on GLib's allocator and, separately, runs a checking allocator on
 * malloc, realloc and free. Callers of the latter hold the user-area address, and the header is
 * found 64 bytes below it. A new block is sealed with its check words, linked into the ring and
 * counted; resizing and releasing test those words first. Ring, profile and byte total have to be
 * updated together, or the heap walk and the printed totals stop matching the live blocks.
 */
#include "utl_mem.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "utl_error.h"

static_assert(sizeof(Utl_mem_header) == 64, "the block header is 64 bytes");
static_assert(sizeof(void *) == 8, "row pointers and check words are 8 bytes");

namespace {

constexpr gsize header_size = sizeof(Utl_mem_header);
constexpr gsize trailer_size = sizeof(void *);
constexpr int profile_len = 40960;

Utl_mem_header *heap_head = NULL;
gint64 total_alloc = -1;  // negative until the first event starts the profile
gint64 total_realloc = 0;
gint64 total_free = 0;
gint64 total_in_use = 0;
gint64 profile_data_malloc[profile_len];
gint64 profile_data_realloc[profile_len];
gint64 profile_data_free[profile_len];

// The allocation site of the c-style entry points.
const char *const own_file = "utl_mem.cpp";
constexpr int own_line = 1;

// size rounded up to a multiple of 8; FALSE when the block would not fit in
// a size_t.
bool rounded_size(gsize size, gsize *rounded) {
  // The 79 bytes held back (64 + 8 + 7) keep both the rounding and the later sum of header, user
  // area and trailer from wrapping. A size of 13 becomes 20 & ~7 = 16, and its whole allocation 64
  // + 16 + 8 = 88 bytes.
  if (size > G_MAXSIZE - header_size - trailer_size - 7) return false;
  *rounded = (size + 7) & ~(gsize)7;
  return true;
}

Utl_mem_header *header_of(const void *data) {
  return (Utl_mem_header *)((char *)data - header_size);
}

char *user_area(Utl_mem_header *header) { return (char *)header + header_size; }

gsize user_size(const Utl_mem_header *header) {
  // The rounded size, not the requested one: 16 for a request of 13. Allocation counts the same
  // value, so a release cancels it exactly.
  return (gsize)((const char *)header->end - (const char *)header->data);
}

// Writes the check words of a block whose user area is s bytes.
void seal_block(Utl_mem_header *header, gsize s) {
  // Both check words depend on the block's address, so a block that realloc may have moved must be
  // sealed again before user_size or a check reads it.
  header->data = user_area(header);
  header->end = user_area(header) + s;
  void *self = header;
  memcpy(header->end, &self, sizeof self);
}

void *trailer_word(const Utl_mem_header *header) {
  void *word;
  memcpy(&word, header->end, sizeof word);
  return word;
}

// The checks of verify_heap_pointer, reported on standard error.
bool block_is_sound(const void *data) {
  // The order matters: alignment is tested before the header is read, and the data word before
  // `end` is followed, because a damaged header may hold a wild trailer address.
  if (!utl_is_ptr_ok(data)) {
    fprintf(stderr, "(%p) Pointer is not aligned\n", data);
    return false;
  }
  const Utl_mem_header *header = header_of(data);
  if (header->data != data) {
    fprintf(stderr, "(%p: %p) Pointer underwrite\n", data, header->data);
    return false;
  }
  void *word = trailer_word(header);
  if (word != (const void *)header) {
    fprintf(stderr, "(%p: %p) Pointer overwrite\n", data, word);
    return false;
  }
  return true;
}

gint64 *profile_table(int kind) {
  switch (kind) {
    case 0: return profile_data_malloc;
    case 1: return profile_data_realloc;
    case 2: return profile_data_free;
    default: return NULL;
  }
}

double percent(gint64 part, gint64 whole) { return whole > 0 ? 100. * part / whole : 0.; }

// Takes a block off the ring, counts it as released and returns its storage.
void release_block(Utl_mem_header *header) {
  // Read before the storage goes. `file` is freed below as the block's private copy, while `type`
  // still belongs to the caller.
  const gsize s = user_size(header);
  remove_from_linked_list(header);
  utl_mem_profile_log(2, s);
  total_in_use -= (gint64)s;
  free(header->file);
  free(header);
}

}  // namespace

void **utl_alloc_2(gsize n, gsize m, gsize el_size) {
  if (n == 0 || m == 0 || el_size == 0) return NULL;
  gsize row_bytes, block_bytes, vector_bytes;
  // For n = 3, m = 4 and 8-byte elements, a row takes 32 bytes, the block 96 and the vector 24. An
  // overflowing product has no size to report, so the message shows the largest gssize.
  if (__builtin_mul_overflow(m, el_size, &row_bytes) ||
      __builtin_mul_overflow(n, row_bytes, &block_bytes) ||
      __builtin_mul_overflow(n, sizeof(void *), &vector_bytes)) {
    g_log(NULL, G_LOG_LEVEL_ERROR, "Failed to allocate %zd bytes", (gssize)G_MAXSSIZE);
    return NULL;
  }
  void **rows = (void **)g_try_malloc0(vector_bytes);
  if (!rows) {
    g_log(NULL, G_LOG_LEVEL_ERROR, "Failed to allocate %zd bytes", (gssize)vector_bytes);
    return NULL;
  }
  char *block = (char *)g_try_malloc0(block_bytes);
  if (!block) {
    // Freed before logging, since an error-level g_log does not normally return.
    g_free(rows);
    g_log(NULL, G_LOG_LEVEL_ERROR, "Failed to allocate %zd bytes", (gssize)block_bytes);
    return NULL;
  }
  for (gsize i = 0; i < n; ++i) rows[i] = block + i * row_bytes;
  return rows;
}

void utl_free_void_2(void **rows) {
  if (!rows) return;
  // The block is reached through rows[0], so the caller must leave that entry unchanged, and it
  // has to be read before the vector is freed.
  g_free(rows[0]);
  g_free(rows);
}

void *utl_malloc(gsize size, const char *type, const char *file, int line) {
  if (size == 0) return NULL;
  gsize s;
  Utl_mem_header *header = NULL;
  if (rounded_size(size, &s)) header = (Utl_mem_header *)malloc(header_size + s + trailer_size);
  if (!header) {
    report_win_assert(own_file, own_line);
    return NULL;
  }
  // Clears header and user area; seal_block writes the trailer. `type` is stored as given, so the
  // string must outlive the block.
  memset(header, 0, header_size + s);
  header->file = file ? strdup(file) : NULL;
  header->line = line;
  header->type = type;
  seal_block(header, s);
  add_to_linked_list(header);
  utl_mem_profile_log(0, s);
  total_in_use += (gint64)s;
  return user_area(header);
}

void *utl_malloc_c_style(gsize size) {
  if (size == 0) return NULL;
  void *p = utl_malloc(size, NULL, own_file, own_line);
  if (!p) g_log(NULL, G_LOG_LEVEL_ERROR, "Could not allocate %d bytes.", (int)size);
  return p;
}

void *utl_calloc_c_style(gsize n, gsize size) {
  gsize bytes;
  // An overflowing product becomes a size that rounded_size refuses, so it takes the ordinary
  // failure path instead of yielding a short block.
  if (__builtin_mul_overflow(n, size, &bytes)) bytes = G_MAXSIZE;
  return utl_malloc_c_style(bytes);
}

void *utl_realloc(void *data, gsize size, const char *file, int line) {
  // An existing block keeps the file, line and type of its first allocation. Size 0 does not
  // release it here but leaves a live block with an empty user area; utl_realloc_c_style is what
  // releases.
  if (!data) return utl_malloc(size, NULL, file, line);
  if (!block_is_sound(data)) return NULL;

  Utl_mem_header *header = header_of(data);
  const gsize old_s = user_size(header);
  gsize s;
  if (!rounded_size(size, &s)) {
    report_win_assert(own_file, own_line);
    return NULL;
  }
  // Neighbours on the ring hold this address and realloc may free it, so the block is unlinked
  // first. The trailer is cleared because growth turns that word into user data.
  remove_from_linked_list(header);
  memset(header->end, 0, trailer_size);
  Utl_mem_header *moved = (Utl_mem_header *)realloc(header, header_size + s + trailer_size);
  if (!moved) {
    // The old block is untouched by a failed realloc: seal it again.
    seal_block(header, old_s);
    add_to_linked_list(header);
    report_win_assert(own_file, own_line);
    return NULL;
  }
  // The copied header still has data and end words for the former address, which is why old_s was
  // taken beforehand.
  seal_block(moved, s);
  add_to_linked_list(moved);
  // A resize counts as a release of the old size plus a re-allocation of the new one. Growing 16
  // to 40 adds 16 to the freed bytes and 40 to the re-allocated ones, a net 24 in use.
  utl_mem_profile_log(2, old_s);
  utl_mem_profile_log(1, s);
  total_in_use += (gint64)s - (gint64)old_s;
  return user_area(moved);
}

void *utl_realloc_c_style(void *data, gsize size) {
  if (size == 0) {
    if (data && block_is_sound(data)) release_block(header_of(data));
    return NULL;
  }
  void *p = utl_realloc(data, size, own_file, own_line);
  if (!p) g_log(NULL, G_LOG_LEVEL_ERROR, "Could not allocate %d bytes.", (int)size);
  return p;
}

gboolean verify_heap_pointer(const void *data) {
  if (!data) return FALSE;
  return block_is_sound(data);
}

gboolean utl_is_ptr_ok(const void *p) { return p != NULL && ((uintptr_t)p & 7) == 0; }

gint64 utl_mem_in_use(void) { return total_in_use; }

void utl_walk_heap(void) {
  if (!heap_head) return;
  char desc[2048];
  Utl_mem_header *h = heap_head;
  do {
    // Checked before h->prev is followed, because the links lie in the same header as the data
    // word.
    if (!block_is_sound(user_area(h))) break;
    render_desc(h, desc, sizeof desc);
    g_log(NULL, G_LOG_LEVEL_DEBUG, "walk: %s", desc);
    h = h->prev;
  } while (h != heap_head);
}

glong render_desc(const Utl_mem_header *header, char *buffer, gsize size) {
  if (!buffer || size == 0) return 0;
  if (!header || header->data != (const char *)header + header_size) {
    g_strlcpy(buffer, "(bad)", size);
    return 0;
  }
  const glong bytes = (glong)user_size(header);
  char *site;
  if (header->file)
    site = g_strdup_printf("%p%s: line %d: %ld bytes allocated ", header->data, header->file,
                           header->line, bytes);
  else
    site = g_strdup_printf("%p%s: line %d: %ld bytes allocated but not yet freed.", header->data,
                           "(unknown file)", header->line, bytes);
  char *type = header->type ? g_strdup_printf("of type %s", header->type)
                            : g_strdup("(unknown type)");
  g_snprintf(buffer, size, "%s%s", site, type);
  g_free(type);
  g_free(site);
  return bytes;
}

void report_win_assert(const char *file, int line) {
  fprintf(stderr, "win_assert: %s-%d (Press Enter) ", file ? file : "(null)", line);
  fflush(stderr);
  int c;
  // Testing for EOF lets the loop end when standard input is closed.
  do c = getchar();
  while (c != '\n' && c != EOF);
}

void add_to_linked_list(Utl_mem_header *header) {
  if (!header) return;
  // prev leads to the next older block, and the newest block's next wraps round to the oldest.
  // After adding A, B and C the head is C, with C->prev = B, B->prev = A and C->next = A.
  if (!heap_head) {
    header->next = header->prev = header;
  } else {
    header->prev = heap_head;
    header->next = heap_head->next;
    // Must come before the next assignment, which overwrites the link to the oldest block.
    heap_head->next->prev = header;
    heap_head->next = header;
  }
  heap_head = header;
}

void remove_from_linked_list(Utl_mem_header *header) {
  if (!header) return;
  // The header must be on the ring, since its neighbours are updated through its links. Removing
  // the newest block makes the next older one the head.
  const bool alone = header->next == header;
  if (header == heap_head) heap_head = alone ? NULL : header->prev;
  if (!alone) {
    header->prev->next = header->next;
    header->next->prev = header->prev;
  }
  header->next = header->prev = NULL;
}

void utl_mem_profile_log(int kind, gsize size) {
  gint64 *table = profile_table(kind);
  if (size == 0 || !table) return;
  if (total_alloc < 0) {
    memset(profile_data_malloc, 0, sizeof profile_data_malloc);
    memset(profile_data_realloc, 0, sizeof profile_data_realloc);
    memset(profile_data_free, 0, sizeof profile_data_free);
    total_alloc = 0;
  }
  // Entry i counts size i + 1: size 8 goes to entry 7, while 40960 and above share entry 40959.
  const gsize index = size < (gsize)profile_len ? size - 1 : profile_len - 1;
  ++table[index];
  switch (kind) {
    case 0: total_alloc += (gint64)size; break;
    case 1: total_realloc += (gint64)size; break;
    default: total_free += (gint64)size; break;
  }
}

void utl_mem_profile_fprint(FILE *fp) {
  if (!fp) return;
  fprintf(fp, " Block Size | N Mallocs | N Reallocs | N Frees    | Remaining\n");
  fprintf(fp, " (in bytes) |           |            |            | (in bytes)\n");
  for (int i = 0; i < profile_len; ++i) {
    const gint64 m = profile_data_malloc[i], r = profile_data_realloc[i],
                 f = profile_data_free[i];
    if (m == 0 && r == 0 && f == 0) continue;
    const glong block = i + 1;
    fprintf(fp, "%11ld | %9ld | %10ld | %10ld | %10ld\n", block, (glong)m, (glong)r, (glong)f,
            (glong)(block * (m + r - f)));
  }
  // The running totals: exact, where sums over the table would count every
  // block above the last size as that size.
  const gint64 allocated = total_alloc < 0 ? 0 : total_alloc;
  const gint64 handed = allocated + total_realloc;
  const gint64 in_use = handed - total_free;
  fprintf(fp, "Bytes allocated    : %12ld\n", (glong)allocated);
  fprintf(fp, "Bytes re-allocated : %12ld\n", (glong)total_realloc);
  fprintf(fp, "Bytes freed        : %12ld (%f%%)\n", (glong)total_free,
          percent(total_free, handed));
  fprintf(fp, "Bytes in use       : %12ld (%f%%)\n", (glong)in_use, percent(in_use, handed));
}
