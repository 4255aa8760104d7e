// The text frame shared by the sediment library's output files (property
// files and measuring-station files): the version and creation-date texts
// of their headers.  Private to those modules; not part of bsn.h.
#ifndef BSN_OUTPUT_INTERNAL_H
#define BSN_OUTPUT_INTERNAL_H

#include <string>

// "varrow <version>" ("varrow 2.1.1"): the program and version that wrote
// the file.
std::string bsn_output_version_text();

// Today's date in the local time zone, without the time of day.
std::string bsn_output_creation_date();

#endif
