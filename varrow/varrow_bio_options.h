// The bioturbation option group of the command line of varrow:
//     --bio-k=VAL      diffusion coefficient (cm^2/y)
//     --bio-r=VAL      conveyor rate (cm/d)
//     --bio-depth=VAL  depth of bioturbation (m)
// The bioturbation process takes its parameters from its process-file group
// only: the values parsed here are kept in this module and read by nothing.
#ifndef VARROW_BIO_OPTIONS_H
#define VARROW_BIO_OPTIONS_H

#include <glib.h>

// A new option group named "bioturbation" whose entries store their values
// in this module.  The caller owns the group (an option context that it is
// added to takes it over).
GOptionGroup *bio_get_option_group(void);

#endif
