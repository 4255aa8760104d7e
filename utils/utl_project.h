// A project: a named run with a working directory, its information file
// and a registry of the files opened inside that directory.
//
// The information file, "<working dir>/<name>.info", is a GLib key file:
//     #Automatically generated file. Please do not edit.
//
//     [basin info entry]
//     RUN START DATE=21/12/2026
//     RUN START TIME=9:5:7
//     USER=...
//     HOST=...
//     RUN DIRECTORY=...
// followed by the entries the program adds.  The date is "%d/%m/%Y"; the
// time "%d:%d:%d", not padded.  A key given several values with
// utl_project_add_info_val holds a string list, written "a;b;".
//
// Until a working directory is set, the information file is "<name>.info"
// in the current directory.
#ifndef UTL_PROJECT_H
#define UTL_PROJECT_H

#include <glib.h>
#include <stdio.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "utl_guard.h"

// -1, 0 or 1 by the pointer values: the order of the registry of open
// files.
int utl_sort_ptr(gconstpointer a, gconstpointer b);

struct Utl_project {
  struct Ptr_order {
    bool operator()(FILE *a, FILE *b) const { return utl_sort_ptr(a, b) < 0; }
  };

  std::string name;
  std::optional<std::string> working_dir_name;
  Utl_owned<GDir, g_dir_close> working_dir;
  std::map<FILE *, std::string, Ptr_order> open_files;  // stream -> name as given
  Utl_owned<GKeyFile, g_key_file_free> info_file;
  std::set<std::string> list_keys;  // keys whose value is a string list
};

// A new project named name, with no working directory, no open files and
// the start entries of its information.  Freed by utl_destroy_project.
Utl_project *utl_create_project(const char *name);

// Writes the comment and the five start entries (date, time, user, host,
// current directory) into the project's information.  Returns p.
Utl_project *utl_fill_project_info(Utl_project *p);

// The project of the information file at path, named after the file's base
// name up to its last "."; no working directory.  NULL when path does not
// exist or cannot be read as a key file.  Freed by utl_destroy_project.
Utl_project *utl_load_project(const char *path);

// Frees the project and closes its working directory.  Files opened through
// it stay open (see utl_close_project_file_all).  Accepts NULL.
void utl_destroy_project(Utl_project *p);

// Makes dir (NULL: ".") the working directory, creating it (one level) when
// it cannot be opened; a directory that can neither be opened nor created
// ends the program with a fatal message.  Returns p.
Utl_project *utl_set_project_dir(Utl_project *p, const char *dir);

// The project's name, working-directory path (NULL until set), open working
// directory (NULL until set) and information key file; owned by the
// project.
const char *utl_project_name(Utl_project *p);
const char *utl_project_dir_name(Utl_project *p);
GDir *utl_project_dir(Utl_project *p);
GKeyFile *utl_project_info_file(Utl_project *p);

// The path of the information file.  Caller frees (g_free).
char *utl_project_info_file_full_name(Utl_project *p);

// The name of the information group, "<name> info entry".  Caller frees
// (g_free).
char *construct_project_group_name(Utl_project *p);

// The value of key, or NULL when there is none.  A list holding ";" inside
// an item comes back as written in the file.  Caller frees (g_free).
char *utl_project_get_info_val(Utl_project *p, const char *key);

// Sets key to value, replacing any former value or list.  Returns p.
Utl_project *utl_project_set_info_val(Utl_project *p, const char *key, const char *value);

// Sets key to value when it has none; otherwise appends value to the key's
// string list.  A key's former single value becomes the list's first item
// whole, ";" and all.  Returns p.
Utl_project *utl_project_add_info_val(Utl_project *p, const char *key, const char *value);

// Sets "CURRENT DATE" and "CURRENT TIME" to now.  Returns p.
Utl_project *utl_set_project_current_time(Utl_project *p);

// Writes the information to the information file; a file that cannot be
// created ends the program with a fatal message.  Returns the number of
// characters written, or -1 when the writing failed.
int utl_write_project_info_file(Utl_project *p);

// Replaces the information by the contents of the information file.
// FALSE, the information unchanged, when the file cannot be read or
// parsed.
gboolean utl_read_project_info_file(Utl_project *p);

// Opens file inside the working directory with the fopen mode and
// registers the stream; a file that cannot be opened ends the program with
// a fatal message.  NULL, after a failed requirement check, without a
// working directory.  The stream belongs to the registry: close it with
// utl_close_project_file.
FILE *utl_open_project_file(Utl_project *p, const char *file, const char *mode);

// Closes fp and unregisters it; FALSE, fp untouched, when it is not one of
// the project's files.
gboolean utl_close_project_file(Utl_project *p, FILE *fp);

// Closes and unregisters every file opened through the project.
void utl_close_project_file_all(Utl_project *p);

#endif
