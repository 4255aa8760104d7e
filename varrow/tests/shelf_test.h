// Helpers of the tests of the shelf processes (storms, diffusion, xshore,
// squall, erosion): instances made from a table of labels, and the log
// lines of one domain.
#ifndef SHELF_TEST_H
#define SHELF_TEST_H

#include <glib.h>

#include <string>
#include <utility>
#include <vector>

#include "bsn.h"

namespace shelf_test {

using Labels = std::vector<std::pair<std::string, std::string>>;

// A new set instance of the process (bsn_process_destroy); its init ran
// with the labels, its error (if any) in *error.
inline Bsn_process *instance(const char *name, Bsn_process_init_func init, Bsn_process_run_func run,
                             Bsn_process_destroy_func destroy, const Labels &labels,
                             GError **error = NULL) {
  Utl_symbol_table *t = utl_symbol_table_new();
  for (const auto &[label, value] : labels) utl_symbol_table_insert(t, label.c_str(), value.c_str());
  Bsn_process *p = bsn_process_create(name, init, run, destroy);
  p->active = 1;
  GError *tmp = NULL;
  bsn_process_init(p, t, error ? error : &tmp);
  if (tmp) g_error_free(tmp);
  utl_symbol_table_destroy(t);
  return p;
}

// The message of init's error for the labels ("" when it succeeded).
inline std::string init_error(const char *name, Bsn_process_init_func init,
                              Bsn_process_destroy_func destroy, const Labels &labels) {
  GError *error = NULL;
  Bsn_process *p = instance(name, init, NULL, destroy, labels, &error);
  std::string out = error ? error->message : "";
  if (error) g_error_free(error);
  bsn_process_destroy(p);
  return out;
}

// Collects the messages of one log domain while it lives.
class Domain_log {
 public:
  explicit Domain_log(const char *domain) : domain_(domain) {
    id_ = g_log_set_handler(domain, G_LOG_LEVEL_MASK, handler, this);
  }
  ~Domain_log() { g_log_remove_handler(domain_.c_str(), id_); }
  Domain_log(const Domain_log &) = delete;
  Domain_log &operator=(const Domain_log &) = delete;
  const std::vector<std::string> &lines() const { return lines_; }
  bool has(const std::string &line) const {
    for (const std::string &l : lines_)
      if (l == line) return true;
    return false;
  }

 private:
  static void handler(const char *, GLogLevelFlags, const char *message, gpointer self) {
    static_cast<Domain_log *>(self)->lines_.push_back(message);
  }
  std::string domain_;
  guint id_;
  std::vector<std::string> lines_;
};

}  // namespace shelf_test

#endif
