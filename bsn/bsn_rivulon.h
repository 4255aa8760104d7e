// Binary river-discharge files of the outside river model Rivulon.
//
// Layout, without padding, every integer and value in the file's byte order
// (the comment bytes excepted):
//
//     offset   field
//     0        L, the comment length      32-bit integer, 0 to 2047
//     4        comment                    L bytes, no terminator
//     4 + L    n_grains                   32-bit integer > 0
//     8 + L    n_seasons                  32-bit integer > 0
//     12 + L   n_samples                  32-bit integer > 0, the records
//     16 + L   records
//
// A record, one a day, is 16 + 4 n_grains bytes of 32-bit floats: velocity
// (m/s), width (m), depth (m), bed load (kg/s), then the n_grains suspended
// concentrations (kg/m^3).  A record read becomes a river record of n_grains
// classes lasting 1 day from time 0; a record written narrows the river
// record's values to floats.  Sizes and offsets are 64-bit.
//
// Byte-order codes: 1234 is the host's order; any other code (4321 by
// convention) is big-endian.
//
// "-" given as a file name to bsn_rivulon_byte_order is standard input,
// which is read from its current position and left open.  Standard input
// that cannot be rewound (a pipe) loses the bytes that the test reads: the
// header, or as many bytes as the longer header its first four bytes
// announce in either order.
#ifndef BSN_RIVULON_H
#define BSN_RIVULON_H

#include <glib.h>
#include <stdio.h>

#include <string>

#include "bsn_hydro.h"
#include "utl_error.h"

GQuark bsn_rivulon_error_quark(void);  // "bsn-rivlon-error-quark"
#define BSN_RIVULON_ERROR bsn_rivulon_error_quark()

// Codes of the "bsn-rivlon-error-quark" domain.
typedef enum {
  // "Number of grain sizes in Rivulon files do not match (%d!=%d)" and
  // "Number of seasons in Rivulon files do not match (%d!=%d)"
  BSN_RIVULON_ERROR_MISMATCH = 0,
  // A stream without a readable header where one is needed.
  BSN_RIVULON_ERROR_BAD_HEADER = 1,
  // A stream whose size or position cannot be had (a pipe).
  BSN_RIVULON_ERROR_NO_SEEK = 2,
  // Records that cannot form one file: none with grain classes, records of
  // different class counts, or more records than a header counts.
  BSN_RIVULON_ERROR_BAD_RECORDS = 3,
} Bsn_rivulon_error;

// The longest comment a header holds, in bytes.
constexpr gint32 BSN_RIVULON_MAX_COMMENT = 2047;

struct Bsn_rivulon_header {
  gint32 n_grains = 0;  // concentrations per record
  gint32 n_seasons = 0;
  gint32 n_samples = 0;  // records
  // The file's comment with control characters, quotes, backslashes, NUL
  // bytes and bytes above 126 written as backslash sequences (g_strescape).
  std::string comment;
  // The comment's length in the file, or -1 for a header that was not read
  // from one (the length is then that of the comment with its escaping
  // undone).
  gint32 comment_len = -1;
};

// ---- Headers ----

// A header read at the stream's position in host order, or in the given
// order; NULL for a NULL stream or an invalid header (after four debug
// lines).  Caller frees with bsn_rivulon_header_destroy, which accepts NULL
// and returns NULL.
Bsn_rivulon_header *bsn_rivulon_read_header(FILE *fp);
Bsn_rivulon_header *bsn_rivulon_read_header_from_byte_order(FILE *fp, gint order);
Bsn_rivulon_header *bsn_rivulon_header_destroy(Bsn_rivulon_header *h);

// One header (caller's) for the concatenation of the files of a
// NULL-terminated vector of streams, each at the start of its file and
// rewound afterwards: comments joined by ";", record counts summed.  A
// further stream whose header cannot be read is skipped.  NULL for a NULL
// vector or first stream, an error already set, a first stream without a
// readable header (BSN_RIVULON_ERROR_BAD_HEADER), grain or season counts
// that differ (BSN_RIVULON_ERROR_MISMATCH), or more records than a header
// counts (BSN_RIVULON_ERROR_BAD_RECORDS).
Bsn_rivulon_header *bsn_rivulon_join_header_from_byte_order(FILE **fp_list, gint order,
                                                            GError **error);

// Writes a header; a NULL comment writes "No comment", a comment longer
// than 2047 bytes is cut there so that the file stays readable.  Returns the
// items written: the four integers and the comment's bytes (0 for a NULL
// stream).
gint bsn_rivulon_write_header_to_byte_order(FILE *fp, gint n_grains, gint n_seasons, gint n_samples,
                                            const char *comment, gint order);
gint bsn_rivulon_write_header(FILE *fp, gint n_grains, gint n_seasons, gint n_samples,
                              const char *comment);

// ---- Byte order ----

// The byte-order code of a file: an order is taken only when the header it
// gives is valid and agrees with the file's size (16 bytes of counts, the
// comment and n_samples records); when both orders agree the host's wins.
// Where the size cannot be known (standard input that is not a file)
// big-endian is taken when its header is valid, else host order.  1234
// when neither order fits; 0 for a NULL name or a file that cannot be
// opened (the open error is not passed on).  An error already set fails the
// requirement "error == NULL || *error == NULL" and is left alone.
gint bsn_rivulon_byte_order(const char *file, GError **error);

// The byte order of the file from the stream's position on, by the test of
// bsn_rivulon_byte_order, but 0 when neither order fits.  The position is
// restored when the stream can seek.
gint bsn_rivulon_stream_byte_order(FILE *fp);

// Reads 4 bytes, rewinds the stream and returns 1234 whatever it read; -1
// for a NULL stream.
gint bsn_rivulon_guess_byte_order(FILE *fp);

// ---- Records ----

// The next record (caller's) in host order or the given order, or NULL when
// a whole record cannot be read (or for a NULL stream or n_grains < 0).
Bsn_hydro *bsn_rivulon_read_next_rec(FILE *fp, gint n_grains);
Bsn_hydro *bsn_rivulon_read_next_rec_from_byte_order(FILE *fp, gint n_grains, gint order);

// Reads up to max(n, 1) records in host order into records[0], ...,
// stopping after the first NULL, which is stored.  Returns the records read.
gint bsn_rivulon_read_next_n_recs(FILE *fp, Bsn_hydro **records, gint n_grains, gint n);

// n records (all that remain for n < 0, never more than remain) from record
// index rec_0 of a stream whose file's header is read in the given order: a
// new NULL-terminated array (bsn_hydro_array_destroy), empty when none
// remain.  NULL for a NULL stream, a negative rec_0 (requirement failure
// "rec_0 >= 0"), an error already set, a file without a readable header
// (BSN_RIVULON_ERROR_BAD_HEADER) or a stream that cannot seek
// (BSN_RIVULON_ERROR_NO_SEEK).  A truncated record ends the array.
Bsn_hydro **bsn_rivulon_read_recs(FILE *fp, gint64 rec_0, gint64 n, gint order, GError **error);

// The first n records of a file (all for n < 0) as a new NULL-terminated
// array (bsn_hydro_array_destroy), its season count in *n_seasons when
// n_seasons is given.  NULL for an error already set, a NULL name, n = 0, an
// open error (passed on) or an invalid header (no error).  Fewer records
// than the header promises log a warning.
Bsn_hydro **bsn_rivulon_read_n_recs(const char *file, gint64 n, gint order, gint *n_seasons,
                                    GError **error);
Bsn_hydro **bsn_rivulon_read(const char *file, gint order, gint *n_seasons, GError **error);

// Writes one record; returns the values written (4 + n; 0 for a NULL
// stream or record).
gint bsn_rivulon_write_record(FILE *fp, const Bsn_hydro *a);
gint bsn_rivulon_write_record_to_byte_order(FILE *fp, const Bsn_hydro *a, gint order);

// Writes every record of a NULL-terminated array; returns 0.
gint bsn_hydro_array_write_rivulon_records(FILE *fp, Bsn_hydro **a);
gint bsn_hydro_array_write_rivulon_records_to_byte_order(FILE *fp, Bsn_hydro **a, gint order);

// Writes a whole file in host order: a header of the first record's class
// count, n_seasons, the number of records and the comment, then every
// record.  Returns 0.  A non-positive n_seasons fails the requirement
// "n_seasons > 0"; a NULL name or a NULL or empty array writes nothing.
// Records without classes or of different class counts are refused
// (BSN_RIVULON_ERROR_BAD_RECORDS) before the file is opened; open and write
// errors are passed on, and a file that could not be written whole is
// removed.
gint bsn_rivulon_write(const char *file, Bsn_hydro **records, gint n_seasons, const char *comment,
                       GError **error);

// ---- Positions ----
// From the given header, or else from the header read at the start of the
// stream's file in the given order (the stream's position restored; the
// requirement failure "h" when it cannot be read, and 0).  0 for a NULL
// stream.

// 4 n_grains + 16 bytes.
gint64 bsn_rivulon_record_size(FILE *fp, gint order, const Bsn_rivulon_header *h);
// 16 + the comment's length in the file.
gint64 bsn_rivulon_data_start(FILE *fp, gint order, const Bsn_rivulon_header *h);
gint bsn_rivulon_n_grains(FILE *fp, gint order, const Bsn_rivulon_header *h);

// Moves to record rec: counted from the first record for SEEK_SET, by rec
// records from the current position (SEEK_CUR) or the end (SEEK_END).
// Returns the record index reached, (position - data start) / record size,
// or -1 for a NULL stream, a file without a readable header or a failed
// seek.
gint64 bsn_rivulon_fseek(FILE *fp, gint64 rec, int whence, gint order);

#endif
