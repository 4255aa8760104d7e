// Two-dimensional arrays, and a checking allocator for hunting memory
// faults.
//
// A two-dimensional array is a vector of n row pointers into one zeroed block
// of n * m elements: row i starts at byte i * m * el_size of the block, so
// the rows are contiguous and rows[0] is the block itself.
//
// Every block of the checking allocator is one system allocation laid out as
//     [Utl_mem_header, 64 bytes][user area, size rounded up to 8][trailer]
// The trailer word holds the address of the block's header and the header's
// `data` word the address of the user area, so a write past the end
// (overwrite) or below the start (underwrite) of the user area is detected.
// Live blocks sit on one ring reached from the newest block, and every event
// is counted by block size in a profile of 40960 sizes (sizes above 40959
// share the last entry).  The ring, counters and profile are process-wide and
// unguarded: one thread only.
#ifndef UTL_MEM_H
#define UTL_MEM_H

#include <glib.h>
#include <stdio.h>

// A new n by m array of zeroed elements of el_size bytes, addressed
// rows[i][j] after a cast to the element type.  NULL when n, m or el_size is
// 0.  A failed allocation is logged at error level (which ends the program).
// Free with utl_free_void_2.
void **utl_alloc_2(gsize n, gsize m, gsize el_size);

// Frees an array of utl_alloc_2: the block, then the row vector.  NULL is
// accepted.
void utl_free_void_2(void **rows);

// The 64-byte header of a block of the checking allocator.
struct Utl_mem_header {
  void *reserved;
  Utl_mem_header *next;
  Utl_mem_header *prev;
  void *end;         // address of the trailer word
  char *file;        // private copy of the allocation site's file name
  gint32 line;       // allocation site's line
  void *data;        // address of the user area, kept as a check word
  const char *type;  // caller's description of the block (not copied)
};

// A new zeroed block of at least size bytes (rounded up to a multiple of 8)
// linked into the ring; NULL for size 0.  When the system allocation fails,
// report_win_assert is called and NULL returned.  Release with
// utl_realloc_c_style(p, 0).
void *utl_malloc(gsize size, const char *type, const char *file, int line);

// utl_malloc without a type, with this module as the allocation site.  A
// failed allocation is logged at error level (which ends the program).
void *utl_malloc_c_style(gsize size);
void *utl_calloc_c_style(gsize n, gsize size);

// Resizes a block of the checking allocator; NULL data allocates.  An
// unsound block is reported (verify_heap_pointer) and left alone, NULL
// returned.  The grown part of the user area is not zeroed.  When the system
// reallocation fails the old block stays valid, report_win_assert is called
// and NULL returned.
void *utl_realloc(void *data, gsize size, const char *file, int line);

// utl_realloc with this module as the allocation site; a failure is logged at
// error level (which ends the program).  Size 0 releases the block and
// returns NULL.
void *utl_realloc_c_style(void *data, gsize size);

// TRUE when data is a sound block: aligned, its header's data word and its
// trailer word intact.  An unsound block is reported on standard error;
// NULL gives FALSE silently.
gboolean verify_heap_pointer(const void *data);

// TRUE when p is not NULL and a multiple of 8.
gboolean utl_is_ptr_ok(const void *p);

// Bytes currently handed out by the checking allocator.
gint64 utl_mem_in_use(void);

// Logs "walk: <description>" at debug level (default domain) for every
// block of the ring, newest first; the first unsound block is reported on
// standard error and ends the walk.
void utl_walk_heap(void);

// Writes the description of a block ("(bad)" for a block whose data word is
// damaged) into buffer, at most size bytes with the terminating zero (longer
// descriptions are cut); returns the size of the block's user area in bytes
// (0 for a damaged block).
glong render_desc(const Utl_mem_header *header, char *buffer, gsize size);

// Prints "win_assert: <file>-<line> (Press Enter) " on standard error, as
// the library's other prompts, and waits for a line of standard input (or
// its end).
void report_win_assert(const char *file, int line);

// Links a header into the ring after the newest block and makes it the
// newest; removes a header from the ring.
void add_to_linked_list(Utl_mem_header *header);
void remove_from_linked_list(Utl_mem_header *header);

// Counts one event of a block size in the profile: kind 0 allocation, 1
// re-allocation, 2 release.  Size 0 records nothing.
void utl_mem_profile_log(int kind, gsize size);

// Prints the profile: one line per block size with events, then the running
// totals of bytes allocated, re-allocated, freed and in use.
void utl_mem_profile_fprint(FILE *fp);

#endif
