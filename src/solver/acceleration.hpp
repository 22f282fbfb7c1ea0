// Convergence acceleration by a geometric series: when the last three iterations change the
// surface and top fluxes by a nearly constant ratio, the last three fields are tested element
// by element and, when every tested element qualifies, replaced by their geometric limit.
#pragma once

#include <array>
#include <ostream>

#include "solver/state.hpp"

namespace kestralund {

// The limit x1 + d1/(1 - d2/d1) of the series with differences d1 = x2 - x1, d2 = x3 - x2; x3
// when d2 = d1 or d1 = 0.
double geoseries(double x1, double x2, double x3);

// Slot of iteration i in the ring of three fields: i mod 3, or 3 when that is 0.
int igsunt(int i);

// (a, b, c) -> (b, c, a).
void rotindx(std::array<int, 3>& ring);

// The values of the last three iterations (oldest first) of the downward diffuse flux at the
// surface and of the upward flux at the top.
struct FluxHistory {
  std::array<double, 3> down{};
  std::array<double, 3> up{};
  // Records iteration i's values: slots 1..3 for i = 1..3, then shifted.
  void record(int i, double dflux, double upflux);
};

// The change still to come after an iteration that changed the field by `change` percent, when
// the iteration before changed it by `previous` percent. Near convergence every iteration
// shrinks the change by about the same ratio r = change/previous, so the changes still to come
// sum to change (r + r^2 + ...) = change r/(1 - r): the amount by which the field is still short
// of its limit. Infinite when r >= 1 (the changes do not shrink), 0 when nothing changed, NaN
// when either change is NaN.
double remaining_change(double previous, double change);

// The largest change between two successive fields, in percent: |1 - before/after| 100 over
// the components the sweeps test (1, and 2 when state.nstokes > 1) of every level, line and
// azimuth whose value `after` is not 0. NaN when some such change is NaN.
template <class Field>
double largest_change(const SolverState& state, const Field& before, const Field& after);

// The field of the previous iteration, kept to measure the change of the next one. Allocated
// once per solution.
template <class Field>
class FieldChangeOf {
 public:
  // Keeps levels 1..state.nlev of `field` as the previous iteration's.
  void remember(const SolverState& state, const Field& field);
  // The largest change (percent) from the kept field to `field`, which is then kept.
  double update(const SolverState& state, const Field& field);

 private:
  Field previous_;
};

extern template class FieldChangeOf<StokesField>;
extern template class FieldChangeOf<SurfaceSourceField>;

// The flux test: true when both triples behave geometrically within geoconvrg percent. Writes
// its two lines to `out`; when `efd` / `efu` are not null (the diagnostic switches), one record
// each to them.
bool chkfgeo(double geoconvrg, const FluxHistory& history, std::ostream& out, std::ostream* efd,
             std::ostream* efu);

// The fields of the last three iterations, kept in memory at full precision. `Field` is a
// 1-based array whose last index is the level: StokesField for the solar problem,
// SurfaceSourceField for the isotropic-surface-source problem. Allocated once.
template <class Field>
class FieldRingOf {
 public:
  FieldRingOf();
  // Stores levels 1..nlev of `from` into slot 1..3 (`wrtesi0`).
  void store(int slot, const Field& from, int nlev);
  // Drops the field of a slot: it no longer counts for the series.
  void drop(int slot);
  bool holds(int slot) const;
  const Field& field(int slot) const;

 private:
  std::array<Field, 3> fields_;
  std::array<bool, 3> held_{};
};

extern template class FieldRingOf<StokesField>;
extern template class FieldRingOf<SurfaceSourceField>;

// The ring of the solar problem's field state.esi0.
class FieldRing : public FieldRingOf<StokesField> {
 public:
  using FieldRingOf<StokesField>::store;
  // Stores state.esi0 (levels 1..nlev) into slot 1..3.
  void store(int slot, const SolverState& state) { store(slot, state.esi0, state.nlev); }
};

// The ring of the isotropic-surface-source field state.esi0r.
using SurfaceSourceRing = FieldRingOf<SurfaceSourceField>;

// The intensity test and extrapolation over the ring (oldest, middle, newest = ring[0..2]; the
// entries are the slots 1..3).
// Returns true when every tested element qualified and state.esi0 was replaced by the limit;
// otherwise writes the failing element's line to `out`, drops the oldest field and returns
// false.
bool chkigeo(SolverState& state, FieldRing& fields, const std::array<int, 3>& ring,
             std::ostream& out);

// The same for the azimuth-free field state.esi0r (one azimuth: the failing element's line
// names azimuth 1).
bool chkigeo(SolverState& state, SurfaceSourceRing& fields, const std::array<int, 3>& ring,
             std::ostream& out);

}  // namespace kestralund
