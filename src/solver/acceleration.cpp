// Geometric-series acceleration of the iteration. Near convergence the Gauss-Seidel iteration
// changes every quantity by a nearly constant factor r per iteration, so the remaining changes
// form a geometric series: from three successive values x1, x2, x3 with differences
// d1 = x2 - x1 and d2 = x3 - x2, r = d2/d1 and the limit is x1 + d1/(1 - r) (Aitken's delta-
// squared extrapolation). The fluxes decide whether the series is trusted at all; then every
// tested element of the field must agree with its limit within geoconvrg percent.
#include "solver/acceleration.hpp"

#include <algorithm>
#include <cmath>

#include "fortio/output.hpp"

namespace kestralund {

double geoseries(double x1, double x2, double x3) {
  const double d1 = x2 - x1;
  const double d2 = x3 - x2;
  if (d2 != d1 && d1 != 0.0) return x1 + d1 / (1.0 - d2 / d1);
  return x3;
}

int igsunt(int i) {
  const int r = i % 3;
  return r == 0 ? 3 : r;
}

void rotindx(std::array<int, 3>& ring) {
  const int first = ring[0];
  ring[0] = ring[1];
  ring[1] = ring[2];
  ring[2] = first;
}

void FluxHistory::record(int i, double dflux, double upflux) {
  if (i <= 3) {
    down[static_cast<std::size_t>(i - 1)] = dflux;
    up[static_cast<std::size_t>(i - 1)] = upflux;
    return;
  }
  down = {down[1], down[2], dflux};
  up = {up[1], up[2], upflux};
}

namespace {

// One triple of the flux test: writes its line (and the diagnostic record) and tells whether
// the triple behaves geometrically.
bool series_accepted(const std::array<double, 3>& x, const char* layout, double geoconvrg,
                     std::ostream& out, std::ostream* diagnostics) {
  const double d2 = x[2] - x[1];
  const double d1 = x[1] - x[0];
  double estimate, ratio, percent;
  if (d2 == d1 || d1 == 0.0) {
    estimate = x[2];
    ratio = 1.0;
    percent = 0.0;
  } else {
    ratio = d2 / d1;
    estimate = d1 / (1.0 - ratio) + x[0];
    if (x[2] != 0.0) {
      percent = (estimate / x[2] - 1.0) * 100.0;
    } else {
      percent = estimate != 0.0 ? 100.0 : 0.0;
    }
  }
  fortio::write(out, layout, estimate, x[2], percent);
  if (diagnostics != nullptr) fortio::write(*diagnostics, "(1P4E12.4)", x[2], d2, estimate, ratio);
  // Written so that a NaN percentage rejects as well.
  return std::fabs(percent) <= geoconvrg && ratio < 1.0;
}

}  // namespace

bool chkfgeo(double geoconvrg, const FluxHistory& history, std::ostream& out, std::ostream* efd,
             std::ostream* efu) {
  const bool down = series_accepted(
      history.down,
      "(' chkfgeo. estimated dnflux=',f8.4,';current dnflux=',f8.4,';delta flux=',f8.2,'%')",
      geoconvrg, out, efd);
  const bool up = series_accepted(
      history.up,
      "(' chkfgeo. estimated upflux=',f8.4,';current upflux=',f8.4,';delta flux=',f8.2,'%')",
      geoconvrg, out, efu);
  return down && up;
}

double remaining_change(double previous, double change) {
  if (std::isnan(previous) || std::isnan(change)) return NAN;
  if (change == 0.0) return 0.0;
  const double ratio = change / previous;
  if (!(ratio < 1.0)) return INFINITY;
  return change * ratio / (1.0 - ratio);
}

template <class Field>
FieldRingOf<Field>::FieldRingOf() = default;

template <class Field>
void FieldRingOf<Field>::store(int slot, const Field& from, int nlev) {
  // Whole levels are copied: a level's block (all Stokes components, azimuths and lines) is
  // contiguous, and only the leading part the solution uses is ever read back.
  Field& to = fields_[static_cast<std::size_t>(slot - 1)];
  const long n = Field::stride(Field::rank - 1) * nlev;
  std::copy(from.data(), from.data() + n, to.data());
  held_[static_cast<std::size_t>(slot - 1)] = true;
}

template <class Field>
void FieldRingOf<Field>::drop(int slot) {
  held_[static_cast<std::size_t>(slot - 1)] = false;
}

template <class Field>
bool FieldRingOf<Field>::holds(int slot) const {
  return held_[static_cast<std::size_t>(slot - 1)];
}

template <class Field>
const Field& FieldRingOf<Field>::field(int slot) const {
  return fields_[static_cast<std::size_t>(slot - 1)];
}

template class FieldRingOf<StokesField>;
template class FieldRingOf<SurfaceSourceField>;

namespace {

// Element (s, k, j, l) of a field; the azimuth-free field has the one azimuth k = 1.
double& element(StokesField& f, int s, int k, int j, int l) { return f(s, k, j, l); }
double element(const StokesField& f, int s, int k, int j, int l) { return f(s, k, j, l); }
double& element(SurfaceSourceField& f, int s, int, int j, int l) { return f(s, j, l); }
double element(const SurfaceSourceField& f, int s, int, int j, int l) { return f(s, j, l); }

// The azimuths a field holds.
constexpr int azimuths(const StokesField*) { return param::mazim; }
constexpr int azimuths(const SurfaceSourceField*) { return 1; }

}  // namespace

template <class Field>
double largest_change(const SolverState& state, const Field& before, const Field& after) {
  const int ntested = state.nstokes > 1 ? 2 : 1;
  const int nazim = azimuths(static_cast<const Field*>(nullptr));
  double largest = 0.0;
  for (int l = 1; l <= state.nlev; ++l) {
    for (int j = 1; j <= state.nmu; ++j) {
      for (int k = 1; k <= nazim; ++k) {
        for (int s = 1; s <= ntested; ++s) {
          const double x = element(after, s, k, j, l);
          if (x == 0.0) continue;
          const double change = std::fabs(1.0 - element(before, s, k, j, l) / x) * 100.0;
          if (std::isnan(change)) return NAN;
          largest = std::max(largest, change);
        }
      }
    }
  }
  return largest;
}

template double largest_change(const SolverState&, const StokesField&, const StokesField&);
template double largest_change(const SolverState&, const SurfaceSourceField&,
                               const SurfaceSourceField&);

template <class Field>
void FieldChangeOf<Field>::remember(const SolverState& state, const Field& field) {
  const long n = Field::stride(Field::rank - 1) * state.nlev;
  std::copy(field.data(), field.data() + n, previous_.data());
}

template <class Field>
double FieldChangeOf<Field>::update(const SolverState& state, const Field& field) {
  const double change = largest_change(state, previous_, field);
  remember(state, field);
  return change;
}

template class FieldChangeOf<StokesField>;
template class FieldChangeOf<SurfaceSourceField>;

namespace {

// The test over levels, lines, azimuths 1..nazim and components, then the extrapolation of
// `target`, levels outermost, as the fields were stored.
template <class Field>
bool test_and_extrapolate(const SolverState& state, Field& target, FieldRingOf<Field>& fields,
                          const std::array<int, 3>& ring, int nazim, std::ostream& out) {
  const int oldest = ring[0], middle = ring[1], newest = ring[2];
  // Without three stored fields there is no series to sum.
  if (!fields.holds(oldest) || !fields.holds(middle) || !fields.holds(newest)) return false;
  const Field& f1 = fields.field(oldest);
  const Field& f2 = fields.field(middle);
  const Field& f3 = fields.field(newest);
  const int ntested = state.nstokes > 1 ? 2 : 1;

  for (int l = 1; l <= state.nlev; ++l) {
    for (int j = 1; j <= state.nmu; ++j) {
      for (int k = 1; k <= nazim; ++k) {
        for (int s = 1; s <= ntested; ++s) {
          const double x3 = element(f3, s, k, j, l);
          if (x3 == 0.0) continue;
          const double v =
              std::fabs(geoseries(element(f1, s, k, j, l), element(f2, s, k, j, l), x3) / x3 -
                        1.0) *
              100.0;
          // Written so that a NaN change fails as well.
          if (!(v < state.geoconvrg)) {
            fortio::write(out, "(' chkigeo. series adds ',f8.4,' % to ',3I3,I4)", v, s, k, j, l);
            fields.drop(oldest);
            return false;
          }
        }
      }
    }
  }

  for (int l = 1; l <= state.nlev; ++l) {
    for (int j = 1; j <= state.nmu; ++j) {
      for (int k = 1; k <= nazim; ++k) {
        for (int s = 1; s <= state.nstokes; ++s) {
          const double x3 = element(f3, s, k, j, l);
          if (x3 != 0.0) {
            element(target, s, k, j, l) =
                geoseries(element(f1, s, k, j, l), element(f2, s, k, j, l), x3);
          }
        }
      }
    }
  }
  fields.drop(oldest);
  fields.drop(middle);
  fields.drop(newest);
  return true;
}

}  // namespace

bool chkigeo(SolverState& state, FieldRing& fields, const std::array<int, 3>& ring,
             std::ostream& out) {
  return test_and_extrapolate(state, state.esi0, fields, ring, param::mazim, out);
}

bool chkigeo(SolverState& state, SurfaceSourceRing& fields, const std::array<int, 3>& ring,
             std::ostream& out) {
  return test_and_extrapolate(state, state.esi0r, fields, ring, 1, out);
}

}  // namespace kestralund
