#include "bio_bsn_interface.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "bio.h"
#include "bsn_cell_props.h"
#include "utl_error.h"

GQuark bio_error_quark(void) { return g_quark_from_static_string("bio-error-quark"); }

namespace {

// Masses agree when they differ by no more than this share.
constexpr double kMassTolerance = 0.01;
// Shares of a layer this thin (m) are nothing.
constexpr double kLeast = 1e-12;
// Zones of fewer cells are not mixed.
constexpr gint64 kFewestCells = 3;

struct Cells_deleter {
  void operator()(Bsn_cell **c) const { bsn_cell_array_free(c); }
};
using Cells = std::unique_ptr<Bsn_cell *, Cells_deleter>;

struct Redistribution_deleter {
  void operator()(double **r) const { bio_redistribution_free(r); }
};
using Redistribution = std::unique_ptr<double *, Redistribution_deleter>;

gint64 count(Bsn_cell **cells) {
  gint64 n = 0;
  while (cells && cells[n]) ++n;
  return n;
}

bool same_mass(double a, double b) {
  return std::fabs(a - b) <= kMassTolerance * std::max(std::fabs(a), std::fabs(b));
}

// The transpose of an n by n redistribution: per output position, the share
// of every input layer.
Redistribution transposed(double **r, gint n) {
  double **t = g_new0(double *, static_cast<size_t>(n) + 1);
  for (gint i = 0; i < n; ++i) {
    t[i] = g_new0(double, static_cast<size_t>(n));
    for (gint j = 0; j < n; ++j) t[i][j] = r[j][i];
  }
  return Redistribution(t);
}

// Puts the cells taken off col back as they were; split tells that the
// lowest of them was cut from the column's top cell, which it rejoins.
void put_back(Bsn_column *col, Bsn_cell **cells, bool split) {
  Bsn_cell **rest = cells;
  if (split && cells[0]) {
    Bsn_cell *lower = bsn_column_extract_top_cell_loc(col);
    if (lower) {
      // The column takes the rejoined cell back: it came from this column.
      bsn_cell_add(lower, cells[0]);
      bsn_column_stack_cell_loc(col, lower);
      ++rest;
    }
  }
  bsn_column_stack_cells(col, rest);
}

}  // namespace

Bsn_cell **bio_array_to_cell_array(Bsn_cell **cells, double **redistribution, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  const gint64 n = count(cells);
  gint64 n_out = 0;
  while (redistribution && redistribution[n_out]) ++n_out;

  Cells out(g_new0(Bsn_cell *, static_cast<size_t>(n_out) + 1));
  std::unique_ptr<Bsn_cell, decltype(&bsn_cell_destroy)> part(bsn_cell_new_env(), bsn_cell_destroy);
  for (gint64 i = 0; i < n_out; ++i) {
    out.get()[i] = bsn_cell_new_env();
    for (gint64 j = 0; j < n; ++j) {
      const double c = redistribution[i][j];
      if (!(c > kLeast)) continue;
      bsn_cell_copy(part.get(), cells[j]);
      bsn_cell_resize(part.get(), c);
      bsn_cell_add(out.get()[i], part.get());
    }
  }
  Cells mixed(bsn_cell_array_delete_empty(out.release()));

  const double m_in = bsn_cell_array_mass(cells), m_out = bsn_cell_array_mass(mixed.get());
  if (!same_mass(m_in, m_out)) {
    g_set_error(error, BIO_ERROR, BIO_ERROR_MASS,
                "the mixed cells would weigh %g kg/m^2 where the %" G_GINT64_FORMAT
                " cells taken weigh %g kg/m^2",
                m_out, n, m_in);
    return NULL;
  }
  return mixed.release();
}

gboolean bsn_column_bioturbate(Bsn_column *c, gint32 model, double depth, double rate,
                               double duration, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  utl_check_requirement_or_return(c, FALSE);
  if (!utl_check_requirement_text(rate > 0, "k > 0") || !utl_check_requirement(duration > 0)) {
    g_set_error(error, BIO_ERROR, BIO_ERROR_RATE,
                "no bioturbation at a rate of %g for %g s: both must be positive", rate, duration);
    return FALSE;
  }
  if (model != BIO_MODEL_DIFFUSION && model != BIO_MODEL_CONVEYOR) {
    utl_mark_unreachable();
    g_set_error(error, BIO_ERROR, BIO_ERROR_BAD_MODEL, "no bioturbation model %d", model);
    return FALSE;
  }
  if (!(depth >= 0)) return TRUE;

  // Count the zone's cells first, so that a zone too thin to mix is not cut.
  const double level = bsn_column_top_height(c) - depth;
  if (bsn_column_top_nbins(c, level) < kFewestCells) return TRUE;
  const double m_in = bsn_column_mass(c);
  const gint64 len = bsn_column_len(c);
  Cells taken(bsn_column_extract_cells_above(c, level));
  if (!taken) return TRUE;
  const gint64 n = count(taken.get());
  const bool split = bsn_column_len(c) + n > len;
  if (n < kFewestCells) {
    put_back(c, taken.get(), split);
    return TRUE;
  }

  std::vector<double> layers(static_cast<size_t>(n));
  for (gint64 j = 0; j < n; ++j) layers[j] = bsn_cell_size(taken.get()[j]);
  const double dz = bsn_column_cell_height(c);
  const gint m = static_cast<gint>(n);
  Redistribution r(model == BIO_MODEL_DIFFUSION
                       ? bio_diffuse_layers(layers.data(), m, dz, rate, duration)
                       : bio_conveyor_layers(layers.data(), m, dz, rate, duration));
  if (r && model == BIO_MODEL_DIFFUSION) r = transposed(r.get(), m);
  if (!r) {
    put_back(c, taken.get(), split);
    return TRUE;
  }

  GError *refused = NULL;
  Cells mixed(bio_array_to_cell_array(taken.get(), r.get(), &refused));
  // The column as it would stand with the mix on top weighs what it did.
  const double m_out = bsn_column_mass(c) + bsn_cell_array_mass(mixed.get());
  if (!refused && !same_mass(m_out, m_in))
    g_set_error(&refused, BIO_ERROR, BIO_ERROR_MASS,
                "the mixed column would weigh %g kg/m^2 where it weighed %g kg/m^2", m_out, m_in);
  if (refused || !mixed) {
    put_back(c, taken.get(), split);
    if (!refused) return TRUE;
    g_propagate_error(error, refused);
    return FALSE;
  }
  bsn_column_stack_cells(c, mixed.get());
  return TRUE;
}
