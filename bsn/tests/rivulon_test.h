// Helpers of the river-file tests: daily records whose values are exact as
// floats, binary river-discharge files written byte by byte in either
// order, and standard input from a file or a pipe in a child process.
#ifndef RIVULON_TEST_H
#define RIVULON_TEST_H

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bsn.h"

namespace rivulon_test {

// Owns a NULL-terminated record array.
struct Records {
  explicit Records(Bsn_hydro **records = NULL) : a(records) {}
  ~Records() { bsn_hydro_array_destroy(a); }
  Records(const Records &) = delete;
  Records &operator=(const Records &) = delete;
  size_t size() const {
    size_t n = 0;
    while (a && a[n]) ++n;
    return n;
  }
  Bsn_hydro *operator[](size_t i) const { return a[i]; }
  Bsn_hydro **a;
};

using Record = std::unique_ptr<Bsn_hydro, Bsn_hydro *(*)(Bsn_hydro *)>;
inline Record own(Bsn_hydro *a) { return Record(a, bsn_hydro_destroy); }

// A daily record; every value is exact as a float.
inline Bsn_hydro *record(double v, double w, double d, double b, const std::vector<double> &c) {
  Bsn_hydro *a = bsn_hydro_new((gint)c.size());
  a->velocity = v;
  a->width = w;
  a->depth = d;
  a->bedload = b;
  a->conc = c;
  return a;
}

// Day i of a series of n_grains classes, different for every day.
inline Bsn_hydro *day(int i, int n_grains = 4) {
  std::vector<double> c;
  for (int k = 0; k < n_grains; ++k) c.push_back(0.25 * ((i * 7 + k * 3) % 11));
  return record(1 + 0.5 * (i % 5), 100 + i, 2 + 0.25 * (i % 3), 10 + i, c);
}

// n days from day `first` on, in a new array.
inline Bsn_hydro **days(int n, int n_grains = 4, int first = 0) {
  Bsn_hydro **a = g_new0(Bsn_hydro *, (size_t)n + 1);
  for (int i = 0; i < n; ++i) a[i] = day(first + i, n_grains);
  return a;
}

// The bytes of a 32-bit item in host order, or big-endian.
inline std::string item(const void *x, bool big) {
  std::string s(static_cast<const char *>(x), 4);
  if (big && G_BYTE_ORDER == G_LITTLE_ENDIAN) std::swap(s[0], s[3]), std::swap(s[1], s[2]);
  return s;
}
inline std::string int32(gint32 x, bool big) { return item(&x, big); }
inline std::string float32(float x, bool big) { return item(&x, big); }

// A header of any comment bytes (NUL bytes too) and counts.
inline std::string header_bytes(const std::string &comment, gint32 n_grains, gint32 n_seasons,
                                gint32 n_samples, bool big) {
  return int32((gint32)comment.size(), big) + comment + int32(n_grains, big) +
         int32(n_seasons, big) + int32(n_samples, big);
}

inline std::string record_bytes(const Bsn_hydro *a, bool big) {
  std::string s = float32((float)a->velocity, big) + float32((float)a->width, big) +
                  float32((float)a->depth, big) + float32((float)a->bedload, big);
  for (double c : a->conc) s += float32((float)c, big);
  return s;
}

// A whole file of the records, their count in the header.
inline std::string file_bytes(Bsn_hydro **a, const std::string &comment, gint32 n_seasons,
                              bool big) {
  gint32 n = 0;
  while (a[n]) ++n;
  std::string s = header_bytes(comment, a[0]->n, n_seasons, n, big);
  for (gint32 i = 0; i < n; ++i) s += record_bytes(a[i], big);
  return s;
}

// Expects the record to be the river record as a file holds it: the values
// narrowed to floats, one day from time 0.
inline void expect_read_back(const Bsn_hydro *got, const Bsn_hydro *want) {
  ASSERT_NE(got, nullptr);
  ASSERT_EQ(got->n, want->n);
  EXPECT_EQ(got->velocity, (double)(float)want->velocity);
  EXPECT_EQ(got->width, (double)(float)want->width);
  EXPECT_EQ(got->depth, (double)(float)want->depth);
  EXPECT_EQ(got->bedload, (double)(float)want->bedload);
  for (gint k = 0; k < want->n; ++k) EXPECT_EQ(got->conc[k], (double)(float)want->conc[k]);
  EXPECT_EQ(got->duration, 1.);
  EXPECT_EQ(got->time, 0.);
}

// Makes the bytes standard input through a pipe; a child process writes
// them, so that they may pass the pipe's capacity.  For use inside a child.
inline void stdin_from_pipe(const std::string &bytes) {
  int p[2];
  if (pipe(p) != 0) _exit(3);
  const pid_t pid = fork();
  if (pid == 0) {
    close(p[0]);
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(p[1], bytes.data() + done, bytes.size() - done);
      if (n <= 0) _exit(1);
      done += (size_t)n;
    }
    _exit(0);
  }
  close(p[1]);
  dup2(p[0], 0);
  close(p[0]);
  clearerr(stdin);
}

// Makes the file standard input.  For use inside a child.
inline void stdin_from_file(const std::string &path) {
  if (!freopen(path.c_str(), "rb", stdin)) _exit(3);
}

}  // namespace rivulon_test

#endif
