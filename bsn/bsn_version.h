// The version of the sediment library, for programs and modules that load
// the shared library at run time and must know which one they got.
#ifndef BSN_VERSION_H
#define BSN_VERSION_H

// "major.minor.micro" of the library (static; never freed).  C linkage, so
// that a loader finds it by name; the header is C as well as C++.
#ifdef __cplusplus
extern "C" {
#endif
const char *bsn_version(void);
#ifdef __cplusplus
}
#endif

#endif
