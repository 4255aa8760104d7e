/* Built as C against an installed varrow with pkg-config: the two C headers
 * (the model-interface table and the library's version) compile as C, and
 * the version links from libvarrow.  Prints the version. */
#include <stdio.h>
#include <string.h>

#include <varrow/bmi.h>
#include <varrow/bsn_version.h>

int main(void) {
  Bmi_function_table table;
  memset(&table, 0, sizeof table);
  const char *version = bsn_version();
  if (!version || !*version) return 1;
  printf("%s\n", version);
  return 0;
}
