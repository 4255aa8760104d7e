#include "utl_project.h"

#include <errno.h>
#include <glib/gstdio.h>
#include <string.h>
#include <time.h>

#include <functional>
#include <vector>

#include "utl_error.h"
#include "utl_file.h"

namespace {

constexpr const char *kComment = "Automatically generated file. Please do not edit.";
constexpr const char *kGroupSuffix = " info entry";
constexpr const char *kExtension = ".info";

std::string group_name(const Utl_project *p) { return p->name + kGroupSuffix; }

// Today's local date as "%d/%m/%Y" and the local time as "%d:%d:%d" (not
// padded), both of the same instant.
void set_date_and_time(Utl_project *p, const char *date_key, const char *time_key) {
  const time_t now = time(NULL);
  GDate *date = g_date_new();
  g_date_set_time_t(date, now);
  char date_str[64];
  g_date_strftime(date_str, sizeof date_str, "%d/%m/%Y", date);
  g_date_free(date);

  struct tm local;
  localtime_r(&now, &local);
  char *time_str = g_strdup_printf("%d:%d:%d", local.tm_hour, local.tm_min, local.tm_sec);

  const std::string group = group_name(p);
  g_key_file_set_string(p->info_file.get(), group.c_str(), date_key, date_str);
  g_key_file_set_string(p->info_file.get(), group.c_str(), time_key, time_str);
  g_free(time_str);
}

// GLib writes a string list with every item ended by the separator, and
// escapes a separator inside an item; a value that ends with an unescaped
// separator was written as a list.
bool looks_like_list(const char *raw) {
  const size_t len = strlen(raw);
  if (len == 0 || raw[len - 1] != ';') return false;
  size_t backslashes = 0;
  for (size_t i = len - 1; i > 0 && raw[i - 1] == '\\'; --i) ++backslashes;
  return backslashes % 2 == 0;
}

void classify_list_keys(Utl_project *p) {
  p->list_keys.clear();
  const std::string group = group_name(p);
  GKeyFile *file = p->info_file.get();
  gchar **keys = g_key_file_get_keys(file, group.c_str(), NULL, NULL);
  for (gchar **key = keys; key && *key; ++key) {
    gchar *raw = g_key_file_get_value(file, group.c_str(), *key, NULL);
    if (raw && looks_like_list(raw)) p->list_keys.insert(*key);
    g_free(raw);
  }
  g_strfreev(keys);
}

// A new key file of path, or NULL when it cannot be read or parsed.
GKeyFile *load_key_file(const char *path) {
  GKeyFile *file = g_key_file_new();
  if (!g_key_file_load_from_file(file, path, G_KEY_FILE_KEEP_COMMENTS, NULL)) {
    g_key_file_free(file);
    return NULL;
  }
  return file;
}

}  // namespace

Utl_project *utl_create_project(const char *name) {
  utl_check_requirement_or_return(name != NULL, NULL);
  auto *p = new Utl_project();
  p->name = name;
  p->info_file.reset(g_key_file_new());
  return utl_fill_project_info(p);
}

Utl_project *utl_fill_project_info(Utl_project *p) {
  utl_check_requirement_or_return(p != NULL, NULL);
  GKeyFile *file = p->info_file.get();
  utl_check_requirement_or_return_text(file != NULL, "file", p);

  g_key_file_set_comment(file, NULL, NULL, kComment, NULL);
  set_date_and_time(p, "RUN START DATE", "RUN START TIME");
  const std::string group = group_name(p);
  char *cwd = g_get_current_dir();
  g_key_file_set_string(file, group.c_str(), "USER", g_get_user_name());
  g_key_file_set_string(file, group.c_str(), "HOST", g_get_host_name());
  g_key_file_set_string(file, group.c_str(), "RUN DIRECTORY", cwd);
  g_free(cwd);
  return p;
}

Utl_project *utl_load_project(const char *path) {
  utl_check_requirement_or_return(path != NULL, NULL);
  if (!g_file_test(path, G_FILE_TEST_EXISTS)) return NULL;

  char *base = g_path_get_basename(path);
  if (char *dot = strrchr(base, '.')) *dot = '\0';
  const bool named = base[0] != '\0' && strcmp(base, G_DIR_SEPARATOR_S) != 0;
  if (!utl_check_requirement_text(named, "project_name")) {
    g_free(base);
    return NULL;
  }
  Utl_project *p = utl_create_project(base);
  g_free(base);

  GKeyFile *file = load_key_file(path);
  if (!file) {
    utl_destroy_project(p);
    return NULL;
  }
  p->info_file.reset(file);
  classify_list_keys(p);
  return p;
}

void utl_destroy_project(Utl_project *p) { delete p; }

Utl_project *utl_set_project_dir(Utl_project *p, const char *dir) {
  utl_check_requirement_or_return(p != NULL, NULL);
  if (!dir) dir = ".";
  p->working_dir_name = dir;
  p->working_dir.reset();

  GDir *opened = g_dir_open(dir, 0, NULL);
  if (!opened) {
    g_mkdir(dir, 06770);
    opened = g_dir_open(dir, 0, NULL);
  }
  if (!opened) g_log(NULL, G_LOG_LEVEL_ERROR, "Unable to open project: %s\n", g_strerror(errno));
  p->working_dir.reset(opened);
  return p;
}

const char *utl_project_name(Utl_project *p) { return p ? p->name.c_str() : NULL; }

const char *utl_project_dir_name(Utl_project *p) {
  return p && p->working_dir_name ? p->working_dir_name->c_str() : NULL;
}

GDir *utl_project_dir(Utl_project *p) { return p ? p->working_dir.get() : NULL; }

GKeyFile *utl_project_info_file(Utl_project *p) { return p ? p->info_file.get() : NULL; }

char *utl_project_info_file_full_name(Utl_project *p) {
  utl_check_requirement_or_return(p != NULL, NULL);
  const std::string base = p->name + kExtension;
  if (!p->working_dir_name) return g_strdup(base.c_str());
  return g_build_filename(p->working_dir_name->c_str(), base.c_str(), NULL);
}

char *construct_project_group_name(Utl_project *p) {
  utl_check_requirement_or_return(p != NULL, NULL);
  return g_strdup(group_name(p).c_str());
}

char *utl_project_get_info_val(Utl_project *p, const char *key) {
  utl_check_requirement_or_return(p != NULL, NULL);
  utl_check_requirement_or_return(key != NULL, NULL);
  const std::string group = group_name(p);
  GKeyFile *file = p->info_file.get();
  if (char *value = g_key_file_get_string(file, group.c_str(), key, NULL)) return value;
  // A list item holding ";" carries an escape that a plain string cannot
  // take: give the value as it stands in the file.
  return g_key_file_get_value(file, group.c_str(), key, NULL);
}

Utl_project *utl_project_set_info_val(Utl_project *p, const char *key, const char *value) {
  utl_check_requirement_or_return(p != NULL, NULL);
  utl_check_requirement_or_return(key != NULL, p);
  utl_check_requirement_or_return(value != NULL, p);
  g_key_file_set_string(p->info_file.get(), group_name(p).c_str(), key, value);
  p->list_keys.erase(key);
  return p;
}

Utl_project *utl_project_add_info_val(Utl_project *p, const char *key, const char *val) {
  utl_check_requirement_or_return(p != NULL, NULL);
  utl_check_requirement_or_return(key != NULL, p);
  utl_check_requirement_or_return(val != NULL, p);
  const std::string group = group_name(p);
  GKeyFile *file = p->info_file.get();
  if (!g_key_file_has_key(file, group.c_str(), key, NULL)) {
    g_key_file_set_string(file, group.c_str(), key, val);
    return p;
  }

  std::vector<std::string> items;
  gchar **list = NULL;
  if (p->list_keys.count(key))
    list = g_key_file_get_string_list(file, group.c_str(), key, NULL, NULL);
  if (list) {
    for (gchar **item = list; *item; ++item) items.emplace_back(*item);
    g_strfreev(list);
  } else {
    // A single value stays one item, whatever separators it holds.
    char *old = utl_project_get_info_val(p, key);
    items.emplace_back(old ? old : "");
    g_free(old);
  }
  items.emplace_back(val);

  std::vector<const gchar *> strv;
  for (const std::string &item : items) strv.push_back(item.c_str());
  g_key_file_set_string_list(file, group.c_str(), key, strv.data(), strv.size());
  p->list_keys.insert(key);
  return p;
}

Utl_project *utl_set_project_current_time(Utl_project *p) {
  utl_check_requirement_or_return(p != NULL, NULL);
  set_date_and_time(p, "CURRENT DATE", "CURRENT TIME");
  return p;
}

int utl_write_project_info_file(Utl_project *p) {
  utl_check_requirement_or_return(p != NULL, -1);
  gsize len = 0;
  char *text = g_key_file_to_data(p->info_file.get(), &len, NULL);
  char *path = utl_project_info_file_full_name(p);
  FILE *fp = utl_fopen(path, "w");
  const size_t written = fwrite(text, 1, len, fp);
  const int closed = fclose(fp);
  g_free(path);
  g_free(text);
  if (written != len || closed != 0) return -1;
  return static_cast<int>(written);
}

gboolean utl_read_project_info_file(Utl_project *p) {
  utl_check_requirement_or_return(p != NULL, FALSE);
  char *path = utl_project_info_file_full_name(p);
  GKeyFile *file = load_key_file(path);
  g_free(path);
  if (!file) return FALSE;
  p->info_file.reset(file);
  classify_list_keys(p);
  return TRUE;
}

FILE *utl_open_project_file(Utl_project *proj, const char *file, const char *mode) {
  utl_check_requirement_or_return_text(proj != NULL, "proj", NULL);
  utl_check_requirement_or_return_text(proj->working_dir_name.has_value(),
                                       "proj->working_dir_name", NULL);
  utl_check_requirement_or_return_text(file != NULL, "file", NULL);
  utl_check_requirement_or_return_text(mode != NULL, "mode", NULL);

  char *path = g_build_filename(proj->working_dir_name->c_str(), file, NULL);
  FILE *fp = fopen(path, mode);
  g_free(path);
  if (!fp) {
    g_log(NULL, G_LOG_LEVEL_ERROR, "Unable to open file: %s\n", file);
    return NULL;
  }
  proj->open_files[fp] = file;
  return fp;
}

gboolean utl_close_project_file(Utl_project *p, FILE *fp) {
  utl_check_requirement_or_return(p != NULL, FALSE);
  auto it = p->open_files.find(fp);
  if (it == p->open_files.end()) return FALSE;
  fclose(it->first);
  p->open_files.erase(it);
  return TRUE;
}

void utl_close_project_file_all(Utl_project *p) {
  utl_check_requirement_or_return(p != NULL, );
  for (auto &entry : p->open_files) fclose(entry.first);
  p->open_files.clear();
}

int utl_sort_ptr(gconstpointer a, gconstpointer b) {
  const std::less<gconstpointer> before;
  return before(a, b) ? -1 : before(b, a) ? 1 : 0;
}
