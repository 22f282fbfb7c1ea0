/*
 * Computes the aureole radiances with aureolep and turns them into printed tables and stored
 * values. aureole_tables gathers the sun's data and the two-part ratios, runs aureolep on the
 * deck's grid and takes the direct transmission at the surface level. aureole_text prints the sun
 * and ring radiances, a cap table for the total and one for the single-scattered field, and the
 * ring means. aureole_values repacks the same radiances and cap integrals for the netCDF file. The
 * text goes both to the report and to ".aur".
 */
#include "solution/aureole_tables.hpp"

#include <cmath>
#include <memory>
#include <sstream>

#include "reports/aureole_report.hpp"

namespace kestralund {

namespace {

// The cap integrals of one radiance: the fluxes, then the table. The first row is the cap of
// half-angle psi_1, so its vertex angle is 2 psi_1 like every other row's.
void cap_table(std::ostream& t, const AureoleField& field, const AureoleGrid& grid, int points,
               double direct_flux) {
  // d[k-1] is the integral over the cap of ring k; the first cap's value also feeds the flux
  // lines.
  const auto d = intaur(field, grid, points);
  cap_flux_lines(t, direct_flux, d[0]);
  cap_table_heading(t);
  for (int k = 1; k <= grid.n; ++k) {
    const double flux = d[static_cast<std::size_t>(k - 1)];
    // The last column is the cap flux as a percent of the direct flux: a cap flux of 0.05 with a
    // direct flux of 2.0 prints 2.5.
    cap_table_row(t, 2.0 * grid.psi_deg(k), flux, 100.0 * flux / direct_flux);
  }
}

}  // namespace

std::string aureole_text(const AureoleRadiances& r, double theta0_deg, double solar_flux,
                         double direct_transmission) {
  const AureoleGrid& grid = r.grid;
  const double direct_flux = solar_flux * direct_transmission;
  std::ostringstream t;
  aureole_heading(t, theta0_deg);
  aureole_sun_lines(t, r.total.sun, r.single.sun);
  // Each ring gets a line of its total radiances beside its single-scattered ones.
  for (int k = 1; k <= grid.n; ++k)
    aureole_ring_lines(t, grid.psi_deg(k), r.total.ring_of(k, r.points),
                       r.single.ring_of(k, r.points));
  cap_table(t, r.total, grid, r.points, direct_flux);
  single_scattered_lines(t);
  cap_table(t, r.single, grid, r.points, direct_flux);
  ring_mean_heading(t);
  // The sun row sits at psi 0 and carries the single-scattered fraction of the sun radiance.
  ring_mean_row(t, 0.0, r.total.sun, r.single.sun / r.total.sun);
  for (int k = 1; k <= grid.n; ++k) {
    // The ring mean of the total field; the row's ratio divides the single-scattered ring mean by
    // it.
    const double mean = avgi(r.total.ring_of(k, r.points));
    ring_mean_row(t, grid.psi_deg(k), mean, avgi(r.single.ring_of(k, r.points)) / mean);
  }
  return t.str();
}

AureoleValues aureole_values(const AureoleRadiances& r, double solar_flux,
                             double direct_transmission) {
  const AureoleGrid& grid = r.grid;
  AureoleValues v;
  v.points = r.points;
  v.sun_total = r.total.sun;
  v.sun_single = r.single.sun;
  v.direct_flux = solar_flux * direct_transmission;
  // The cap integrals are recomputed here, independently of those aureole_text prints.
  const auto cap = intaur(r.total, grid, r.points);
  const auto cap_single = intaur(r.single, grid, r.points);
  for (int k = 1; k <= grid.n; ++k) {
    const auto at = static_cast<std::size_t>(k - 1);
    v.psi_deg.push_back(grid.psi_deg(k));
    for (int i = 1; i <= r.points; ++i) {
      // Radiances are stored ring by ring, point after point: with 4 points, ring 2 point 3 lands
      // at index 6.
      v.total.push_back(r.total.at(k, i));
      v.single.push_back(r.single.at(k, i));
    }
    v.cap.push_back(cap[at]);
    v.cap_single.push_back(cap_single[at]);
  }
  return v;
}

AureoleValues aureole_tables(const ViewInputs& views, ViewWork& work,
                             const ViewTableContext& context, SolutionFiles& files,
                             std::ostream& out) {
  const SolutionInput& in = context.solution;
  const RunParams& p = in.params;
  const TwoPartRatios& ratios = context.two_part.ratios;
  // The solution is two-part for isurf below 1; rho, sbar and fluxfactor are what aureolep needs
  // to compose the deck's albedo.
  const AureoleSun sun{.theta0_deg = in.theta0_deg,
                       .two_part = in.isurf < 1,
                       .rho = p.refl,
                       .sbar = ratios.sbar,
                       .fluxfactor = ratios.fluxfactor};
  const auto r = std::make_unique<AureoleRadiances>();
  aureolep(views, work, sun, aureole_grid(p.thetapmin, p.thetapmax, p.dthetap), *r, out);
  // Transmission of the direct beam down to the surface, level nlev.
  const double transmission = std::exp(-views.tausun(views.state.nlev));
  const std::string text = aureole_text(*r, in.theta0_deg, p.solar_flux, transmission);
  files.report() << text;
  files.write_table(".aur", text);
  return aureole_values(*r, p.solar_flux, transmission);
}

}  // namespace kestralund
