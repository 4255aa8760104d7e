// Binary fixtures written by hand, byte by byte, in either byte order, so
// that a test states the file format apart from the code that reads it.
#ifndef TOOLS_TESTS_BYTES_H
#define TOOLS_TESTS_BYTES_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace bytes {

enum Order { kLittle, kBig };

// The bytes of a number, least significant first or last.
template <typename T>
std::string of(T value, Order order) {
  static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
  unsigned char b[sizeof(T)];
  std::memcpy(b, &value, sizeof(T));
  // The host of these tests is little-endian: the bytes as stored are the
  // little-endian ones.
  std::string s(reinterpret_cast<const char *>(b), sizeof(T));
  if (order == kBig) s.assign(s.rbegin(), s.rend());
  return s;
}

// A text field of exactly width bytes: the text cut or padded with pad.
inline std::string field(const std::string &text, size_t width, char pad = ' ') {
  std::string s = text.substr(0, width);
  s.resize(width, pad);
  return s;
}

// A river-discharge file: the comment's length and bytes, the grain,
// season and record counts, then every record (velocity, width, depth, bed
// load and a concentration per grain) as 32-bit floats.
inline std::string rivulon(Order order, const std::string &comment, int32_t n_grains,
                           int32_t n_seasons, int32_t n_samples,
                           const std::vector<std::vector<float>> &records) {
  std::string s = of<int32_t>((int32_t)comment.size(), order) + comment;
  s += of(n_grains, order) + of(n_seasons, order) + of(n_samples, order);
  for (const std::vector<float> &r : records)
    for (float v : r) s += of(v, order);
  return s;
}

}  // namespace bytes

#endif
