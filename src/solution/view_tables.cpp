#include "solution/view_tables.hpp"

#include <sstream>
#include <string>

#include "fortio/output.hpp"
#include "reports/solution_report.hpp"
#include "reports/view_tables.hpp"

namespace kestralund {

namespace {

std::array<double, 4> stokes_at(const ViewField& f, int level) {
  return {f(1, level), f(2, level), f(3, level), f(4, level)};
}

// One table: `top` at level 1 (the printed angle is 180 minus the view direction's), else the
// bottom at level nlev. Its values go to `values` as well.
std::string table_text(bool top, const ViewInputs& views, ViewWork& work, TwoPartViews& kept,
                       const ViewTableContext& c, ViewTableValues& values, std::ostream& out) {
  const SolutionInput& in = c.solution;
  const SolverState& st = views.state;
  const ViewGrid& grid = in.views;
  const int column = top ? 1 : 2;
  const int level = top ? 1 : st.nlev;
  const int ntheta = top ? grid.ntheta_top : grid.ntheta_bottom;
  const int nphi = top ? grid.nphi_top : grid.nphi_bottom;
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
  for (int k = 1; k <= nphi; ++k) {
    const double phi = grid.phi(k, column);
    values.azimuth_deg.push_back(phi);
    for (int i = 1; i <= ntheta; ++i) {
      const double theta = grid.theta(i, column);
      view(views, work, level, theta, phi, view_full, out);
      const double intensity = intensity_at(work.vout, level, st.nstokes);
      const double single = intensity_at(work.vss, level, st.nstokes);
      const double printed = top ? 180.0 - theta : theta;
      const std::array<double, 4> vector = stokes_at(work.vout, level);
      values.single.push_back(stokes_at(work.vss, level));
      if (!two_part) {
        values.stokes.push_back(vector);
        view_row(t, printed, phi, rho, in.theta0_deg, intensity, single);
        continue;
      }
      // The isotropic source has no azimuth: computed once per row, with the first sun.
      auto& row = iso[static_cast<std::size_t>(i - 1)];
      if (in.isurf == surface_lambert_two_part && k == 1) row = viewr(views, work, level, theta);
      const double tt = intensity_of(row, st.nstokes) * ratios.fluxfactor;
      const double composed = intensity + rho * tt / (1.0 - rho * ratios.sbar);
      view_row_two_part(t, printed, phi, rho, in.theta0_deg, intensity, composed, tt, ratios.sbar,
                        single);
      // The same composition, component by component.
      std::array<double, 4> scaled{}, total{};
      for (std::size_t s = 0; s < 4; ++s) {
        scaled[s] = row[s] * ratios.fluxfactor;
        total[s] = vector[s] + rho * scaled[s] / (1.0 - rho * ratios.sbar);
      }
      values.black.push_back(vector);
      values.t.push_back(scaled);
      values.stokes.push_back(total);
    }
    fortio::write(out, "(a35,f7.1)", " flatpsv. finished with phi angle ", phi);
  }
  return t.str();
}

}  // namespace

std::array<ViewTableValues, 2> view_tables(const ViewInputs& views, ViewWork& work,
                                           TwoPartViews& kept, const ViewTableContext& context,
                                           SolutionFiles& files, std::ostream& out) {
  const RunParams& p = context.solution.params;
  std::array<ViewTableValues, 2> values;
  for (const bool top : {true, false}) {
    if (!(top ? p.top_view.on : p.bottom_view.on)) continue;
    fortio::print(out, top ? "vireriz. Computing Table for top of atmo"
                           : "vireriz. Computing Table for bottom of atmo");
    const std::string text = table_text(top, views, work, kept, context, values[top ? 0 : 1], out);
    files.report() << text;
    files.write_table(top ? ".top" : ".bot", text);
  }
  return values;
}

ForwardValues forward_direction(const ViewInputs& views, ViewWork& work, const ViewTableContext& c,
                                std::ostream& report, std::ostream& out) {
  const SolutionInput& in = c.solution;
  const SolverState& st = views.state;
  view(views, work, st.nlev, in.theta0_deg, 0.0, view_full, out);
  ForwardValues values;
  values.stokes = stokes_at(work.vout, st.nlev);
  values.single = stokes_at(work.vss, st.nlev);
  forward_lines(report, in.theta0_deg, values.stokes, intensity_of(values.stokes, st.nstokes),
                values.single);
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
