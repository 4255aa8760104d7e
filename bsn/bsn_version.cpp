// Placeholder unit so the library builds before its first module lands.
namespace {
[[maybe_unused]] constexpr int bsn_library = 1;
}
