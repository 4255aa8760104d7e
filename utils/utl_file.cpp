/*
 * Opens, creates and tests files and directories, turns errno values into file-error records and
 * hands out numbered file names. Failure takes one of three roads: a fatal log message from
 * open_or_die, a record built by utl_set_file_error_from_errno, or a plain FALSE or NULL,
 * sometimes with a warning on standard error. A Utl_file_list is created from a pattern, advanced
 * by utl_get_next_file and finally destroyed; dumping and loading it carries the count along, so
 * numbering resumes where it stopped.
 */
#include "utl_file.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib/gstdio.h>

#include "utl_error.h"

namespace {

// Octal: full access for owner and group and none for others, with the setuid and setgid bits
// requested as well.
constexpr int dir_mode = 06770;
constexpr int file_mode = 0664;

// Texts of the GFileError codes, in code order.
const char *const file_error_texts[] = {
    "Operation not permitted",
    "File is a directory",
    "Permission denied",
    "Filename too long",
    "No such file or directory",
    "Not a directory",
    "No such device or address",
    "No such device",
    "Read-only file system",
    "Text file busy",
    "Pointer to bad memory",
    "Too many levels of symbolic links",
    "No space left on device",
    "No memory available",
    "The current process has too many open files",
    "The entire system has too many open files",
    "Bad file descriptor",
    "Invalid argument",
    "Broken pipe",
    "Resource temporarily unavailable",
    "Interrupted function call",
    "Input/output error",
    "Output not permitted",
    "Function not implemented",
    "Error unknown",
};

const char *file_error_text(int errnum) {
  int code = g_file_error_from_errno(errnum);
  // The code is used as an index, so one outside the table becomes G_FILE_ERROR_FAILED, the last
  // entry. ENOENT, for example, maps to code 4, "No such file or directory".
  if (code < 0 || code >= (int)G_N_ELEMENTS(file_error_texts)) code = G_FILE_ERROR_FAILED;
  return file_error_texts[code];
}

// The message names the system's reason ("Permission denied") too.
FILE *open_or_die(const char *path, const char *mode) {
  FILE *fp = fopen(path, mode);
  if (!fp)
    g_log(NULL, G_LOG_LEVEL_ERROR, "utl_fopen: could not open file: %s: %s", path,
          file_error_text(errno));
  return fp;
}

}  // namespace

FILE *utl_fopen(const char *path, const char *mode) {
  utl_check_requirement_or_return_text(path != NULL, "filename != NULL", NULL);
  return open_or_die(path, mode);
}

FILE *utl_open_file(const char *path, const char *mode) {
  // mode plays no part here, and the stream is the process's shared standard input, not a newly
  // opened one.
  if (!path) return stdin;
  return open_or_die(path, mode);
}

FILE *utl_fopen_error(const char *path, const char *mode, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  FILE *fp = path ? fopen(path, mode) : NULL;
  // With a NULL path fopen was not called and errno would be stale, so EINVAL stands in for it.
  if (!fp) utl_set_file_error_from_errno(error, path, path ? errno : EINVAL);
  return fp;
}

char *utl_render_file_error_str(int errnum) {
  if (errnum == 0) return NULL;
  return g_strdup(file_error_text(errnum));
}

void utl_set_file_error_from_errno(GError **error, const char *path, int errnum) {
  // A record already present is kept, so the first failure is the one reported. An errnum of 0
  // sets nothing, so callers must pass a real code to get a record.
  if (!error || errnum == 0 || *error) return;
  const int code = g_file_error_from_errno(errnum);
  if (path)
    g_set_error(error, G_FILE_ERROR, code, "%s: %s", path, file_error_text(errnum));
  else
    g_set_error_literal(error, G_FILE_ERROR, code, file_error_text(errnum));
}

gboolean utl_open_dir(const char *dir, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  // A NULL directory is a failure, not a success.
  if (!utl_check_requirement_text(dir != NULL, "dir")) return FALSE;
  if (g_mkdir_with_parents(dir, dir_mode) != 0 || !g_file_test(dir, G_FILE_TEST_IS_DIR)) {
    // The ENOTDIR fallback is needed because an errnum of 0 would be ignored, leaving FALSE
    // without a record.
    utl_set_file_error_from_errno(error, dir, errno ? errno : ENOTDIR);
    return FALSE;
  }
  return TRUE;
}

gboolean utl_check_output_dir(const char *dir, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  if (!utl_check_requirement_text(dir != NULL, "dir")) return FALSE;
  if (!utl_open_dir(dir, error)) return FALSE;
  // Whether a file can be made there is told by making one: permissions,
  // a read-only file system and a full quota all show.
  char *probe = g_build_filename(dir, ".varrow-probe-XXXXXX", NULL);
  // The X characters are replaced in place by a unique name, so no existing file is touched and
  // probe then holds the name to remove.
  const int fd = g_mkstemp_full(probe, O_WRONLY, file_mode);
  // Saved at once, since the close, remove and free calls below may change errno.
  const int errnum = errno;
  if (fd >= 0) {
    close(fd);
    g_remove(probe);
  }
  g_free(probe);
  if (fd >= 0) return TRUE;
  utl_set_file_error_from_errno(error, dir, errnum);
  return FALSE;
}

gboolean utl_try_open(const char *path) {
  if (!path) return FALSE;
  // Nothing is opened: an existing path of any kind passes. For a missing one, creating its
  // directory is a lasting side effect.
  if (g_file_test(path, G_FILE_TEST_EXISTS)) return TRUE;
  char *dir = g_path_get_dirname(path);
  gboolean ok = g_mkdir_with_parents(dir, dir_mode) == 0;
  g_free(dir);
  return ok;
}

gboolean utl_touch_file(const char *path, int flags, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  // A NULL path is a failure, not a success.
  if (!utl_check_requirement_text(path != NULL, "file")) return FALSE;

  char *dir = g_path_get_dirname(path);
  if (g_mkdir_with_parents(dir, dir_mode) != 0) {
    // The record quotes dir, so it must be made before dir is freed.
    utl_set_file_error_from_errno(error, dir, errno);
    g_free(dir);
    return FALSE;
  }
  g_free(dir);

  // A missing file is created only if flags contains O_CREAT; file_mode counts only then.
  int fd = open(path, flags, file_mode);
  if (fd < 0) {
    utl_set_file_error_from_errno(error, path, errno);
    return FALSE;
  }
  close(fd);
  return TRUE;
}

gboolean try_dir(const char *path, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  // This is an ordinary read-only open, so a regular file passes as well as a directory.
  int fd = path ? open(path, O_RDONLY) : -1;
  if (fd < 0) {
    utl_set_file_error_from_errno(error, path, path ? errno : EINVAL);
    return FALSE;
  }
  close(fd);
  return TRUE;
}

gboolean try_open(const char *path, int flags) {
  int fd = path ? open(path, flags, file_mode) : -1;
  if (fd < 0) {
    fprintf(stderr, "warning : try_open : %s : %s\n", strerror(path ? errno : EINVAL),
            path ? path : "(null)");
    return FALSE;
  }
  close(fd);
  return TRUE;
}

gboolean utl_is_readable_file(const char *path) {
  FILE *fp = path ? fopen(path, "r") : NULL;
  if (!fp) return FALSE;
  fclose(fp);
  return TRUE;
}

gboolean utl_is_writable_file(const char *path) {
  // Append mode tests for writing without truncating what the file already holds; "w" would empty
  // it.
  FILE *fp = path ? fopen(path, "a") : NULL;
  if (!fp) return FALSE;
  fclose(fp);
  return TRUE;
}

FILE *utl_open_temp_file(const char *tmpl, char **name_used) {
  GError *error = NULL;
  char *name = NULL;
  int fd = g_file_open_tmp(tmpl, &name, &error);
  if (fd < 0) {
    fprintf(stderr, "Unable to open temp file: %s\n", error->message);
    g_error_free(error);
    return NULL;
  }
  FILE *fp = fdopen(fd, "w+");
  if (!fp) {
    fprintf(stderr, "Unable to open temp file: %s\n", g_strerror(errno));
    // fdopen takes over the descriptor only on success, so here it must still be closed by hand.
    // After success, fclose on the stream closes it.
    close(fd);
    g_free(name);
    return NULL;
  }
  if (name_used)
    *name_used = name;
  else
    g_free(name);
  return fp;
}

Utl_file_list *utl_create_file_list(const char *pattern) {
  utl_check_requirement_or_return(pattern != NULL && pattern[0] != '\0', NULL);
  // "out#.dat" gives the prefix "out" and the suffix ".dat". Text after a second "#" lands in the
  // third piece and is dropped.
  char **pieces = g_strsplit(pattern, "#", 3);
  auto *list = g_new0(Utl_file_list, 1);
  list->prefix = g_strdup(pieces[0]);
  list->suffix = pieces[0] && pieces[1] ? g_strdup(pieces[1]) : NULL;
  list->format = g_strdup("%04d");
  list->count = 0;
  g_strfreev(pieces);
  return list;
}

char *utl_get_next_file(Utl_file_list *list) {
  utl_check_requirement_or_return(list != NULL, NULL);
  // Counting up before formatting makes the first name 0001. Four digits are a minimum width:
  // 10000 follows 9999.
  list->count++;
  // The prefix and suffix are text, never formats.
  char number[32];
  g_snprintf(number, sizeof number, "%04d", list->count);
  // A NULL suffix simply ends the argument list early, so the name stops after the number.
  return g_strconcat(list->prefix, number, list->suffix, NULL);
}

void utl_destroy_file_list(Utl_file_list *list) {
  // Fields may be NULL, which g_free accepts; utl_load_file_list relies on this to discard a
  // half-read list.
  if (!list) return;
  g_free(list->prefix);
  g_free(list->suffix);
  g_free(list->format);
  g_free(list);
}

char *utl_path_in_prefix(const char *prefix, const char *name) {
  if (!name) return NULL;
  if (!prefix || g_path_is_absolute(name)) return g_strdup(name);
  return g_build_filename(prefix, name, NULL);
}

gint64 utl_regular_file_bytes(FILE *fp) {
  struct stat st;
  // Only regular files go on to the seeks below; a pipe or terminal is turned away first.
  if (!fp || fstat(fileno(fp), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  const gint64 pos = ftello(fp);
  if (pos < 0 || fseeko(fp, 0, SEEK_END) != 0) return -1;
  const gint64 size = ftello(fp);
  // The position is put back even if the size could not be read, in which case size is already -1.
  fseeko(fp, pos, SEEK_SET);
  return size;
}

namespace {

bool dump_text(FILE *fp, const char *s) {
  // Length -1 marks NULL and 0 an empty string, so the two stay distinct after loading. ".dat" is
  // written as the number 4 and then four bytes.
  const gint32 len = s ? (gint32)strlen(s) : -1;
  return fwrite(&len, sizeof len, 1, fp) == 1 && (!s || fwrite(s, 1, (size_t)len, fp) == (size_t)len);
}

// A text of at most 4096 bytes: a file-list piece is a path.
bool load_text(FILE *fp, char **s) {
  gint32 len = 0;
  // The length is checked before it sizes an allocation, so a damaged stream cannot ask for a huge
  // or negative block.
  if (fread(&len, sizeof len, 1, fp) != 1 || len < -1 || len > 4096) return false;
  if (len == -1) {
    *s = NULL;
    return true;
  }
  *s = g_new0(char, (gsize)len + 1);
  // A length of 0 succeeds with an empty string, and the extra zeroed byte ends the text. On a
  // short read *s goes back to NULL, so the list can still be destroyed.
  if (fread(*s, 1, (size_t)len, fp) == (size_t)len) return true;
  g_free(*s);
  *s = NULL;
  return false;
}

}  // namespace

gboolean utl_dump_file_list(FILE *fp, const Utl_file_list *list) {
  if (!utl_check_requirement(fp) || !utl_check_requirement(list)) return FALSE;
  // The order must match the reads in utl_load_file_list. Writing stops at the first failure,
  // which can leave a partial list in the stream.
  return dump_text(fp, list->prefix) && dump_text(fp, list->suffix) &&
         dump_text(fp, list->format) && fwrite(&list->count, sizeof list->count, 1, fp) == 1;
}

Utl_file_list *utl_load_file_list(FILE *fp) {
  if (!utl_check_requirement(fp)) return NULL;
  auto *list = g_new0(Utl_file_list, 1);
  // Only the suffix may be NULL, as for a pattern without "#"; a missing prefix or format, or a
  // negative count, rejects the list.
  if (load_text(fp, &list->prefix) && list->prefix && load_text(fp, &list->suffix) &&
      load_text(fp, &list->format) && list->format &&
      fread(&list->count, sizeof list->count, 1, fp) == 1 && list->count >= 0)
    return list;
  utl_destroy_file_list(list);
  return NULL;
}
