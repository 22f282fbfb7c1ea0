/*
 * Produces the view tables of one solution and its forward-direction values. For the top and
 * bottom tables the deck switches on, table_text prints a heading and flux summary, then computes
 * every direction with view on several threads. Results are consumed in direction order, printed
 * as rows and stored in ViewTableValues. In a two-part solution the isotropic-source vector of
 * each zenith row is computed at the first azimuth. It is kept in TwoPartViews, so later azimuths,
 * and later suns, compose I = I0 + rho T/(1 - rho SBAR) from it. forward_direction evaluates the
 * single direction theta0, azimuth 0 at the surface.
 */
#include "solution/view_tables.hpp"

#include <algorithm>
#include <sstream>
#include <string>

#include "common/threads.hpp"
#include "fortio/output.hpp"
#include "reports/solution_report.hpp"
#include "reports/view_tables.hpp"

namespace kestralund {

namespace {

std::array<double, 4> stokes_at(const ViewField& f, int level) {
  // The field is indexed (Stokes component, level); all four components are taken whatever nstokes
  // is.
  return {f(1, level), f(2, level), f(3, level), f(4, level)};
}

// What one direction of a table computes: the Stokes vector at the table's level and its
// single scattering, the isotropic source's when the row needs it, and the messages.
struct DirectionResult {
  std::array<double, 4> stokes{}, single{}, iso{};
  std::string messages;
};

// One table: `top` at level 1 (the printed angle is 180 minus the view direction's), else the
// bottom at level nlev. Its values go to `values` as well. The directions (azimuth k outer,
// zenith i inner) are computed on up to state.threads threads, each in its own work storage,
// and taken up in their order.
std::string table_text(bool top, const ViewInputs& views, ViewWork& work,
                       std::vector<std::unique_ptr<ViewWork>>& helpers, TwoPartViews& kept,
                       const ViewTableContext& c, ViewTableValues& values, std::ostream& out) {
  const SolutionInput& in = c.solution;
  const SolverState& st = views.state;
  const ViewGrid& grid = in.views;
  // Column 1 selects the top grid, 2 the bottom; column - 1 also picks the table's slot in the
  // kept isotropic values.
  const int column = top ? 1 : 2;
  const int level = top ? 1 : st.nlev;
  const int ntheta = top ? grid.ntheta_top : grid.ntheta_bottom;
  const int nphi = top ? grid.nphi_top : grid.nphi_bottom;
  // Both two-part cases, solving the source now (isurf 0) and reusing it (isurf -1), count as
  // two-part.
  const bool two_part = in.isurf < 1;
  const double rho = in.params.refl;
  const TwoPartRatios& ratios = c.two_part.ratios;
  auto& iso = kept.values[static_cast<std::size_t>(column - 1)];

  std::ostringstream t;
  view_table_heading(t, top);
  if (two_part) {
    two_part_summary_table(t, c.balance, c.two_part);
  } else {
    one_part_summary_table(t, in.isurf, rho, c.balance);
  }
  view_column_heading(t, two_part);
  for (int i = 1; i <= ntheta; ++i)
    values.zenith_deg.push_back(top ? 180.0 - grid.theta(i, column) : grid.theta(i, column));
  for (int k = 1; k <= nphi; ++k) values.azimuth_deg.push_back(grid.phi(k, column));

  // The isotropic source has no azimuth: computed with the first sun, once per row (at the
  // first azimuth), and kept for the later suns.
  auto needs_iso = [&](int k) { return in.isurf == surface_lambert_two_part && k == 1; };
  const int count = nphi * ntheta;
  // At least one thread and no more than there are directions: 8 requested threads over 3
  // directions give 3, and an empty table still runs with 1.
  const int threads = std::max(1, std::min(st.threads, count));
  // Helper work storage only grows and is kept across tables and suns; worker 0 uses `work`
  // itself.
  while (static_cast<int>(helpers.size()) < threads - 1)
    helpers.push_back(std::make_unique<ViewWork>());
  const int window = 4 * threads;
  // Each computed direction writes its result into the slot it is given, and the consume step
  // reads it back from the same slot.
  std::vector<DirectionResult> slots(static_cast<std::size_t>(window));

  ordered_pipeline(
      count, threads, window, out,
      [&](int n, int slot, int worker, std::ostream& failure) {
        // Azimuth is the outer index: with ntheta 5, n = 7 gives azimuth 2, zenith 3.
        const int k = n / ntheta + 1, i = n % ntheta + 1;
        ViewWork& w = worker == 0 ? work : *helpers[static_cast<std::size_t>(worker - 1)];
        DirectionResult& r = slots[static_cast<std::size_t>(slot)];
        // Messages are buffered per direction so that the consume step can print them in direction
        // order rather than as threads finish.
        std::ostringstream messages;
        try {
          const double theta = grid.theta(i, column);
          view(views, w, level, theta, grid.phi(k, column), view_full, messages);
          r.stokes = stokes_at(w.vout, level);
          r.single = stokes_at(w.vss, level);
          if (two_part && needs_iso(k)) r.iso = viewr(views, w, level, theta);
        } catch (...) {
          failure << messages.str();
          throw;
        }
        r.messages = messages.str();
      },
      [&](int n, int slot) {
        const int k = n / ntheta + 1, i = n % ntheta + 1;
        const DirectionResult& r = slots[static_cast<std::size_t>(slot)];
        out << r.messages;
        const double theta = grid.theta(i, column);
        const double phi = grid.phi(k, column);
        const double intensity = intensity_of(r.stokes, st.nstokes);
        const double single = intensity_of(r.single, st.nstokes);
        const double printed = top ? 180.0 - theta : theta;
        values.single.push_back(r.single);
        if (!two_part) {
          values.stokes.push_back(r.stokes);
          view_row(t, printed, phi, rho, in.theta0_deg, intensity, single);
        } else {
          // Set at azimuth 1 and reused at every later azimuth; consuming in direction order
          // guarantees azimuth 1 of a row is handled first.
          auto& row = iso[static_cast<std::size_t>(i - 1)];
          if (needs_iso(k)) row = r.iso;
          const double tt = intensity_of(row, st.nstokes) * ratios.fluxfactor;
          // With intensity 0.1, rho 0.2, tt 0.5 and SBAR 0.25 this gives 0.1 + 0.1/0.95 = 0.2053.
          const double composed = intensity + rho * tt / (1.0 - rho * ratios.sbar);
          view_row_two_part(t, printed, phi, rho, in.theta0_deg, intensity, composed, tt,
                            ratios.sbar, single);
          // The same composition, component by component.
          std::array<double, 4> scaled{}, total{};
          for (std::size_t s = 0; s < 4; ++s) {
            scaled[s] = row[s] * ratios.fluxfactor;
            total[s] = r.stokes[s] + rho * scaled[s] / (1.0 - rho * ratios.sbar);
          }
          // black keeps the Stokes vector over the black surface, stokes the one composed for the
          // deck's albedo.
          values.black.push_back(r.stokes);
          values.t.push_back(scaled);
          values.stokes.push_back(total);
        }
        // A progress line follows the last zenith of each azimuth.
        if (i == ntheta)
          fortio::write(out, "(a35,f7.1)", " flatpsv. finished with phi angle ", phi);
      });
  // With no zenith angles no direction runs, so the per-azimuth progress lines are written here
  // instead.
  if (ntheta == 0) {
    for (int k = 1; k <= nphi; ++k)
      fortio::write(out, "(a35,f7.1)", " flatpsv. finished with phi angle ", grid.phi(k, column));
  }
  return t.str();
}

}  // namespace

std::array<ViewTableValues, 2> view_tables(const ViewInputs& views, ViewWork& work,
                                           std::vector<std::unique_ptr<ViewWork>>& helpers,
                                           TwoPartViews& kept, const ViewTableContext& context,
                                           SolutionFiles& files, std::ostream& out) {
  const RunParams& p = context.solution.params;
  std::array<ViewTableValues, 2> values;
  for (const bool top : {true, false}) {
    // A switched-off table is skipped, leaving its values empty.
    if (!(top ? p.top_view.on : p.bottom_view.on)) continue;
    fortio::print(out, top ? "vireriz. Computing Table for top of atmo"
                           : "vireriz. Computing Table for bottom of atmo");
    const std::string text =
        table_text(top, views, work, helpers, kept, context, values[top ? 0 : 1], out);
    files.report() << text;
    files.write_table(top ? ".top" : ".bot", text);
  }
  return values;
}

ForwardValues forward_direction(const ViewInputs& views, ViewWork& work, const ViewTableContext& c,
                                std::ostream& report, std::ostream& out) {
  const SolutionInput& in = c.solution;
  const SolverState& st = views.state;
  // The view's messages go straight to `out`, since only one direction is computed.
  view(views, work, st.nlev, in.theta0_deg, 0.0, view_full, out);
  ForwardValues values;
  values.stokes = stokes_at(work.vout, st.nlev);
  values.single = stokes_at(work.vss, st.nlev);
  forward_lines(report, in.theta0_deg, values.stokes, intensity_of(values.stokes, st.nstokes),
                values.single);
  // Only a solution that solves the surface source now prints and returns T; otherwise has_t keeps
  // its default.
  if (in.isurf == surface_lambert_two_part) {
    const TwoPartRatios& ratios = c.two_part.ratios;
    std::array<double, 4> t = viewr(views, work, st.nlev, in.theta0_deg);
    for (double& x : t) x *= ratios.fluxfactor;
    forward_two_part_line(report, in.theta0_deg, t, ratios.sbar, ratios.tbar);
    values.has_t = true;
    values.t = t;
  }
  return values;
}

}  // namespace kestralund
