/*
 * Creates, fills, combines, weighs and destroys grids whose elements are pointers to cells.
 * Whole-grid operations view the element block as a flat span, while single lookups go through the
 * utility grid's own index functions. A new grid starts with NULL elements and needs
 * bsn_cell_grid_init before its cells can be used.
 */
#include "bsn_cell_grid.h"

#include <span>

#include "bsn_cell_props.h"
#include "bsn_sediment.h"
#include "utl_error.h"

namespace {

// The element block as one span of cell pointers, in block order; empty for
// a grid without elements.
std::span<Bsn_cell *> elements(const Bsn_cell_grid *g) {
  auto *first = static_cast<Bsn_cell **>(utl_grid_data_start(g));
  if (!first) return {};
  return {first, static_cast<size_t>(utl_grid_n_el(g))};
}

void destroy_cells(const Bsn_cell_grid *g) {
  // Storing the result back through the reference leaves NULL in the element, so a later free or
  // init does not meet a dangling pointer.
  for (Bsn_cell *&c : elements(g)) c = bsn_cell_destroy(c);
}

}  // namespace

Bsn_cell_grid *bsn_cell_grid_new(gint64 n_x, gint64 n_y) {
  return utl_grid_malloc(n_x, n_y, sizeof(Bsn_cell *));
}

Bsn_cell_grid *bsn_cell_grid_new_env(gint64 n_x, gint64 n_y) {
  // A NULL grid from negative sizes comes back from init as NULL.
  return bsn_cell_grid_init(bsn_cell_grid_new(n_x, n_y), bsn_sediment_env_n_types());
}

Bsn_cell_grid *bsn_cell_grid_init(Bsn_cell_grid *g, gint64 n) {
  utl_check_requirement_or_return_text(g != NULL, "g", NULL);
  // Unlike the check above, this one does not return: with n = 0 the loop still destroys the old
  // cells.
  utl_check_requirement_text(n > 0, "n_grains > 0");
  for (Bsn_cell *&c : elements(g)) {
    bsn_cell_destroy(c);
    c = bsn_cell_new(n);
  }
  return g;
}

Bsn_cell *bsn_cell_grid_val(const Bsn_cell_grid *g, gint64 i, gint64 j) {
  return *static_cast<Bsn_cell **>(utl_grid_loc(g, i, j));
}

Bsn_cell ***bsn_cell_grid_data(const Bsn_cell_grid *g) {
  return reinterpret_cast<Bsn_cell ***>(utl_grid_data(g));
}

Bsn_cell_grid *bsn_cell_grid_add(Bsn_cell_grid *g_1, const Bsn_cell_grid *g_2) {
  utl_check_requirement_or_return_text(utl_grid_is_compatible(g_1, g_2),
                                       "utl_grid_is_compatible(g_1, g_2)", g_1);
  const std::span<Bsn_cell *> a = elements(g_1);
  const std::span<Bsn_cell *> b = elements(g_2);
  // Compatibility guarantees equal lengths, so a.size() bounds b too. With lower bounds (-2, -1)
  // and (0, 0), k = 0 pairs those two corners.
  for (size_t k = 0; k < a.size(); ++k) bsn_cell_add(a[k], b[k]);
  return g_1;
}

Bsn_cell_grid *bsn_cell_grid_copy_data(Bsn_cell_grid *dest, const Bsn_cell_grid *src) {
  utl_check_requirement_or_return_text(utl_grid_is_compatible(dest, src),
                                       "utl_grid_is_compatible(dest, src)", dest);
  const std::span<Bsn_cell *> a = elements(dest);
  const std::span<Bsn_cell *> b = elements(src);
  // Contents are copied, not pointers, so each grid keeps owning its own cells.
  for (size_t k = 0; k < a.size(); ++k) bsn_cell_copy(a[k], b[k]);
  return dest;
}

Bsn_cell_grid *bsn_cell_grid_clear(Bsn_cell_grid *g) {
  utl_check_requirement_or_return_text(g != NULL, "g", NULL);
  for (Bsn_cell *c : elements(g))
    if (utl_check_requirement_text(c != NULL, "c")) bsn_cell_clear(c);
  return g;
}

double bsn_cell_grid_mass(const Bsn_cell_grid *g) {
  utl_check_requirement_or_return_text(g != NULL, "g", 0.);
  double mass = 0.;
  for (const Bsn_cell *c : elements(g))
    if (utl_check_requirement_text(c != NULL, "c")) mass += bsn_cell_mass(c);
  return mass;
}

double bsn_cell_grid_sediment_mass(const Bsn_cell_grid *g) {
  utl_check_requirement_or_return_text(g != NULL, "g", 0.);
  double mass = 0.;
  for (const Bsn_cell *c : elements(g))
    if (utl_check_requirement_text(c != NULL, "c")) mass += bsn_cell_sediment_mass(c);
  return mass;
}

void bsn_cell_grid_free(Bsn_cell_grid *g) {
  if (g) destroy_cells(g);
}

void bsn_cell_grid_free_data(Bsn_cell_grid *g) {
  if (utl_check_requirement_text(g != NULL, "g")) destroy_cells(g);
}

Bsn_cell_grid *bsn_cell_grid_destroy(Bsn_cell_grid *g) {
  if (!g) return NULL;
  // The pointers to the cells live in the block, so this must come before the block is freed.
  destroy_cells(g);
  return utl_grid_destroy(g, TRUE);
}
