// Opening, creating and testing files and directories, file-error records
// and numbered file names.
//
// File-error records are in GLib's G_FILE_ERROR domain, with the GFileError
// code of errno and the message "<path>: <text>" from a fixed table of
// texts.  Directories are created with mode 06770, files with mode 0664,
// both under the umask.
#ifndef UTL_FILE_H
#define UTL_FILE_H

#include <glib.h>
#include <stdio.h>

// A generator of numbered file names prefix + "%04d" + suffix.
struct Utl_file_list {
  char *prefix;
  char *suffix;  // NULL when the pattern has none
  char *format;  // "%04d"
  gint32 count;  // the last number handed out
};

// The opened stream; a file that cannot be opened ends the program with a
// fatal log message naming the file and the system's reason:
// "utl_fopen: could not open file: <path>: <reason>".
FILE *utl_fopen(const char *path, const char *mode);

// Standard input for a NULL path, otherwise as utl_fopen.
FILE *utl_open_file(const char *path, const char *mode);

// The opened stream, or NULL with a file-error record.
FILE *utl_fopen_error(const char *path, const char *mode, GError **error);

// The text of the file-error code of errnum (NULL for 0).  Caller frees.
char *utl_render_file_error_str(int errnum);

void utl_set_file_error_from_errno(GError **error, const char *path, int errnum);

// Creates dir with its missing parents; TRUE when it exists afterwards.
gboolean utl_open_dir(const char *dir, GError **error);

// A folder that output files go to, checked before anything is written:
// made with its missing parents, and a file must be possible to make in it.
// FALSE with the file error naming dir when it cannot be made, is not a
// folder or cannot be written.
gboolean utl_check_output_dir(const char *dir, GError **error);

// TRUE when the path exists or its directory could be created.
gboolean utl_try_open(const char *path);

// Creates the directory of path and opens and closes path with the flags.
gboolean utl_touch_file(const char *path, int flags, GError **error);

// TRUE when path opens read-only.
gboolean try_dir(const char *path, GError **error);

// TRUE when path opens with the flags; a warning on standard error if not.
gboolean try_open(const char *path, int flags);

gboolean utl_is_readable_file(const char *path);

// TRUE when the file opens for appending (a missing file is created).
gboolean utl_is_writable_file(const char *path);

// A new temporary file opened "w+"; its full name in *name_used (caller
// frees) when given.
FILE *utl_open_temp_file(const char *tmpl, char **name_used);

// The file name as a file read from the input directory means it: name
// inside prefix, unless name is absolute or there is no prefix (NULL).
// NULL for a NULL name.  Caller frees (g_free).
char *utl_path_in_prefix(const char *prefix, const char *name);

// The length in bytes of the regular file open on the stream, with what the
// stream holds unflushed (measured by seeking to its end; the position is
// restored).  -1 for a stream on anything but a regular file, or when it
// cannot be told.
gint64 utl_regular_file_bytes(FILE *fp);

// A new file list from "prefix#suffix"; freed by utl_destroy_file_list.
Utl_file_list *utl_create_file_list(const char *pattern);

// The next name of the list.  Caller frees (g_free).
char *utl_get_next_file(Utl_file_list *list);

void utl_destroy_file_list(Utl_file_list *list);

// Writes the list to the stream in host byte order: the prefix, suffix and
// format each as a 32-bit length (-1 for none) and its bytes, then the
// count.  TRUE when every item was written.
gboolean utl_dump_file_list(FILE *fp, const Utl_file_list *list);

// Reads a list written by utl_dump_file_list: a new list (caller's,
// utl_destroy_file_list), or NULL when the stream ends early or holds no
// such list.
Utl_file_list *utl_load_file_list(FILE *fp);

#endif
