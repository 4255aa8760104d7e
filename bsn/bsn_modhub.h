// A minimal component record for an outside modelling framework: the
// component's data and three functions (initialize, run to get a value,
// finalize), and calls that invoke them with checks.  The older and smaller
// convention beside the model-interface table (bmi.h); nothing in varrow
// creates such a record.
//
// Each function receives the record first, then the arguments of the call
// that invokes it (the further arguments as a va_list), and returns TRUE
// (1) or FALSE (0).  A missing function counts as nothing to do: the call
// returns 1.  A missing record prints the requirement message for "c" and
// gives 0; a function's result other than 0 or 1 prints the requirement
// message for "success == TRUE || success == FALSE" and is returned as it
// is.
#ifndef BSN_MODHUB_H
#define BSN_MODHUB_H

#include <glib.h>
#include <stdarg.h>

struct Modhub_comp;

typedef gboolean (*Modhub_init_func)(Modhub_comp *comp, gpointer arg, va_list args);
typedef gboolean (*Modhub_run_func)(Modhub_comp *comp, gpointer a, gpointer b, gpointer *out,
                                    va_list args);
typedef gboolean (*Modhub_finalize_func)(Modhub_comp *comp, va_list args);

struct Modhub_comp {
  gpointer data = NULL;  // the component's state, not owned
  Modhub_init_func init = NULL;
  Modhub_run_func run = NULL;  // computes or fetches a value into *out
  Modhub_finalize_func finalize = NULL;
};

// A new record with every field empty.  Caller frees (modhub_comp_destroy).
Modhub_comp *modhub_comp_new(void);
// Frees the record, not its data.  Accepts NULL; returns NULL.
Modhub_comp *modhub_comp_destroy(Modhub_comp *comp);

// Stores the three functions; returns comp (requirement "c", NULL, without).
Modhub_comp *modhub_comp_set_irf(Modhub_comp *comp, Modhub_init_func init, Modhub_run_func run,
                                 Modhub_finalize_func finalize);
// The data field; NULL without a record.
gpointer modhub_comp_data(const Modhub_comp *comp);

// init(comp, arg, ...): 0 (init not called) for a NULL arg, 1 without an
// init function, otherwise its result.
gboolean modhub_comp_init(Modhub_comp *comp, gpointer arg, ...);
// run(comp, a, b, out, ...): 0 (run not called) when *out already holds a
// value (or out is NULL), 1 without a run function, otherwise its result.
gboolean modhub_comp_get_val(Modhub_comp *comp, gpointer a, gpointer b, gpointer *out, ...);
// finalize(comp, ...): 0 without a record (no message), 1 without a
// finalize function, otherwise its result.
gboolean modhub_comp_finalize(Modhub_comp *comp, ...);

#endif
