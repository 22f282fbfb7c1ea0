// `view`: the radiance in one view direction, in the steps of the method: the scattering of
// the solar vector into the view direction (single-scattering vectors), the surface's
// reflection of the direct beam, the single scattering along the view path (extrass), then
// either the interpolated multiple scattering (interpms) or the view matrices, the surface's
// reflection of the diffuse field and the integration of the multiple-scattering source
// (vsource) layer by layer.
#include "views/view.hpp"

#include <cmath>
#include <span>

#include "common/consts.hpp"
#include "common/runparams.hpp"
#include "common/stop.hpp"
#include "fortio/output.hpp"
#include "solver/sweeps.hpp"
#include "surface/crsfc.hpp"
#include "views/compang.hpp"
#include "views/interpms.hpp"
#include "views/view_source.hpp"

namespace kestralund {

namespace {

using consts::dtr;

// |A| at or below this: the layer's single-scattering factor takes its limit x.
constexpr double degenerate_path = 1.0e-10;
// Angular radius of the solar disc, degrees.
constexpr double solar_disc_radius_deg = 0.267;
// A lower bound of the disc's zenith band below this is the zenith itself.
constexpr double zenith_limit = 1.0e-6;

bool is_upward(double theta_v_deg) { return !(theta_v_deg < 90.0); }

ParticlePhase aerosol_phase(const SolverState& st) {
  return ParticlePhase{st.tfine, st.aerosol.norm, st.aerosol.g, st.aerosol.type};
}
ParticlePhase cloud_phase(const SolverState& st) {
  return ParticlePhase{st.tfinec, st.cloud.norm, st.cloud.g, st.cloud.type};
}

// p * fsun times `factor`, components 1..nstokes.
std::array<double, 4> times_sun(const Matrix4& p, const SolverState& st, double factor) {
  std::array<double, 4> v{};
  for (int s = 1; s <= st.nstokes; ++s) {
    double sum = 0.0;
    for (int t = 1; t <= st.nstokes; ++t) sum += p(s, t) * st.fsun(t);
    v[static_cast<std::size_t>(s - 1)] = factor * sum;
  }
  return v;
}

// Step 1: the solar vector scattered into the view direction per unit scattering optical depth
// of each constituent present. The Rayleigh matrix is normalised exactly (3/(8 pi)). The
// particle vectors, like the solver's own solar vectors, carry the albedo and the constant that
// normalises the sun's matrices over the solver's quadrature (aer_sun_const, cld_sun_const): the
// sun is their incident direction, and with it the once-scattered light of the view agrees with
// the solver's esing0 where the directions meet.
void sun_vectors(const ViewInputs& in, ViewWork& w, std::ostream& out) {
  const SolverState& st = in.state;
  const ViewGeometry& g = w.geometry;
  w.sun_ray = w.sun_aer = w.sun_cld = {};
  const double dphi_rad = g.dphi_deg[0] * dtr;
  if (in.catmdata.rayleigh == 1) {
    std::array<Matrix4, view_azimuths> m;
    pray(st.mu0, st.sin0, g, st.aniso, st.gamma, st.nstokes, m);
    w.sun_ray = times_sun(m[0], st, 1.0);
  }
  if (in.catmdata.aerosol == 1) {
    const Matrix4 p = oneaerop(aerosol_phase(st), st.mu0, st.sin0, g.mu, g.sin_theta, g.cos_dphi[0],
                               g.sin_dphi[0], dphi_rad, st.nstokes, 1.0, out);
    w.sun_aer = times_sun(p, st, st.aer_sun_const * st.aerosol.omega);
  }
  if (in.catmdata.cloud == 1) {
    const Matrix4 p = oneaerop(cloud_phase(st), st.mu0, st.sin0, g.mu, g.sin_theta, g.cos_dphi[0],
                               g.sin_dphi[0], dphi_rad, st.nstokes, 1.0, out);
    w.sun_cld = times_sun(p, st, st.cld_sun_const * st.cloud.omega);
  }
}

// crsfc in its single-direction form: the reflection into the view direction of light arriving
// from (theta_in, phi_in) whose bin is theta_bounds x phi_bounds with solid-angle weight wmu
// (its flux weight wflx).
Matrix4 reflection_into_view(const ViewInputs& in, ViewWork& w, Incidence incidence,
                             double theta_in, double phi_in, std::array<double, 2> theta_bounds,
                             std::array<double, 2> phi_bounds, double wmu, double wflx,
                             std::ostream& out) {
  CrsfcInput c;
  c.nmu = 1;
  c.nphi = 1;
  c.ndown = 0;
  c.nstokes = in.state.nstokes;
  c.isfc = in.surface.isurf;
  const double theta_v = w.geometry.theta_deg, phi_v = w.geometry.phi_deg;
  c.theta = std::span<const double>(&theta_v, 1);
  c.wmu = std::span<const double>(&wmu, 1);
  c.wflx = std::span<const double>(&wflx, 1);
  c.phi = std::span<const double>(&phi_v, 1);
  c.theta_in = theta_in;
  c.idx = 1;
  c.phi_in = phi_in;
  c.refl = in.surface.refl;
  c.theta_bounds = theta_bounds;
  c.phi_bounds = phi_bounds;
  c.incidence = incidence;
  w.reflection.fill(0.0);
  if (crsfc(c, in.surface.cocean, in.surface.ice, w.reflection, out) != 0) {
    throw Stop("view: the surface type has no reflection model");
  }
  Matrix4 r;
  for (int l = 1; l <= 4; ++l)
    for (int k = 1; k <= 4; ++k) r(k, l) = w.reflection(k, l, 1, 1);
  return r;
}

// Step 6, direct beam: the reflection of the sun into the view direction. The incident bin is
// the solar disc (the ice model averages over it): its zenith band theta0 -+ 0.267 degrees and
// its azimuth band -+ the azimuth of the disc's edge across the principal plane. The same bin's
// solid angle is the divisor of the mirror, which then gives the mean radiance of the reflected
// disc.
Matrix4 beam_reflection(const ViewInputs& in, ViewWork& w, std::ostream& out) {
  const SolverState& st = in.state;
  const RingPoints ring = compang(st.theta0_deg, solar_disc_radius_deg, 90.0, out);
  double lo = st.theta0_deg - solar_disc_radius_deg;
  if (lo < zenith_limit) lo = 0.0;
  const double hi = st.theta0_deg + solar_disc_radius_deg;
  const double edge = ring.phi_deg[1];
  const double disc = (std::cos(lo * dtr) - std::cos(hi * dtr)) * (2 * edge * dtr);
  const double wmu = disc / consts::pisixth;
  return reflection_into_view(in, w, Incidence::beam, st.theta0_deg, 0.0, {lo, hi}, {-edge, edge},
                              wmu, -std::abs(w.geometry.mu) * wmu, out);
}

// Step 6, diffuse light: the reflection into the view direction of the light of every downward
// line j from each of the twelve azimuth bins of the full circle, bin a centred on 30 (a - 1)
// degrees. Upward lines reflect nothing.
void diffuse_reflection(const ViewInputs& in, ViewWork& w, std::ostream& out) {
  const SolverState& st = in.state;
  const AngleSet& an = in.angles;
  w.surface.fill(0.0);
  for (int j = 1; j <= st.ndown; ++j) {
    const std::array<double, 2> band{an.boundaries(j - 1), an.boundaries(j)};
    for (int a = 1; a <= view_azimuths; ++a) {
      std::array<double, 2> bin;
      if (a == 1) {
        bin = {-an.azimuth_boundaries(1), an.azimuth_boundaries(1)};
      } else if (a <= param::mazim - 1) {
        bin = {an.azimuth_boundaries(a - 1), an.azimuth_boundaries(a)};
      } else if (a == param::mazim) {
        bin = {an.azimuth_boundaries(a - 1), 360.0 - an.azimuth_boundaries(a - 1)};
      } else {
        const int mirror = 2 * param::mazim - a;  // bins 8..12 mirror bins 6..2
        bin = {360.0 - an.azimuth_boundaries(mirror), 360.0 - an.azimuth_boundaries(mirror - 1)};
      }
      const Matrix4 r = reflection_into_view(in, w, Incidence::diffuse, st.theta_deg(j),
                                             (a - 1) * consts::azimuth_step_deg, band, bin,
                                             st.wmu(j), st.wflx(j), out);
      std::copy(r.e.begin(), r.e.end(), &w.surface(1, a, j));
    }
  }
}

// The once-scattered fraction of the direct beam that a layer sends along the view: the
// integral over the layer of exp(-beam depth) exp(-view path to the layer's far end) per unit
// path, with the beam's slant depth linear across the layer (u_near at the level the light
// leaves, u_far at the other) and view path x. Going down the beam and the view cross the layer
// in the same sense: exp(-u_top - x) x (1 - exp(-A))/A with A = u_bottom - u_top - x. Going up
// they cross it in opposite senses: exp(-u_top) x (1 - exp(-A))/A with A = u_bottom - u_top + x.
// Written with expm1 so that a steep view (x large, A very negative) neither overflows nor loses
// digits.
double layer_single_scattering(double u_top, double u_bottom, double x, bool upward) {
  const double a = upward ? (u_bottom - u_top) + x : u_bottom - u_top - x;
  const double attenuation = upward ? std::exp(-u_top) : std::exp(-u_top - x);
  if (std::abs(a) <= degenerate_path) return attenuation * x;
  if (a > 0) return attenuation * x * (-std::expm1(-a) / a);
  // exp(-u_top - x) (1 - exp(-A)) = exp(-u_bottom) (exp(A) - 1) for the downward view.
  return std::exp(-u_bottom) * x * (std::expm1(a) / a);
}

// Step 3 (extrass): the view path's layer tables and the single scattering of the direct beam
// at every level.
void extrass(const ViewInputs& in, ViewWork& w, bool upward) {
  const SolverState& st = in.state;
  const int nlev = st.nlev;
  const double mu = std::abs(w.geometry.mu);
  auto source = [&](int m, double f, int s) {
    const auto i = static_cast<std::size_t>(s - 1);
    return (w.sun_aer[i] * st.aerfrac(m) + w.sun_ray[i] * st.rayfrac(m) +
            w.sun_cld[i] * st.cldfrac(m)) *
           f;
  };
  if (!upward) {
    w.path(1) = 0.0;
    w.transmission(1) = 1.0;
    for (int l = 2; l <= nlev; ++l) {
      const int m = l - 1;
      const double x = st.dtau(m) / mu;
      w.path(l) = x;
      w.transmission(l) = std::exp(-x);
      const double ua = in.tausun(l - 1);
      const double f = ua < blocked_beam ? layer_single_scattering(ua, in.tausun(l), x, false) : 0;
      for (int s = 1; s <= st.nstokes; ++s) {
        w.vss(s, l) = w.vss(s, l - 1) * w.transmission(l) + source(m, f, s);
      }
    }
    return;
  }
  w.path(nlev) = 0.0;
  w.transmission(nlev) = 1.0;
  if (in.surface.isurf >= 1) {
    const std::array<double, 4> r = times_sun(w.surface_beam, st, std::exp(-in.tausun(nlev)));
    for (int s = 1; s <= st.nstokes; ++s) w.vss(s, nlev) = r[static_cast<std::size_t>(s - 1)];
  }
  for (int l = nlev - 1; l >= 1; --l) {
    const int m = l;
    const double x = st.dtau(m) / mu;
    w.path(l) = x;
    w.transmission(l) = std::exp(-x);
    const double ua = in.tausun(l);
    const double f = ua < blocked_beam ? layer_single_scattering(ua, in.tausun(l + 1), x, true) : 0;
    for (int s = 1; s <= st.nstokes; ++s) {
      w.vss(s, l) = w.vss(s, l + 1) * w.transmission(l) + source(m, f, s);
    }
  }
}

// Step 2: the multiple-scattering matrices of the constituents present, and for an upward view
// over a reflecting surface the reflection of the diffuse light.
void view_matrices(const ViewInputs& in, ViewWork& w, bool upward, std::ostream& out) {
  const SolverState& st = in.state;
  if (in.catmdata.rayleigh == 1) {
    std::array<Matrix4, view_azimuths> m;
    for (int j = 1; j <= st.nmu; ++j) {
      pray(st.mu(j), st.sin_theta(j), w.geometry, st.aniso, st.gamma, st.nstokes, m);
      // Normalised like the solver's matrices of incident line j.
      for (int a = 1; a <= view_azimuths; ++a) {
        const Matrix4& p = m[static_cast<std::size_t>(a - 1)];
        double* dest = &w.ray(1, a, j);
        for (std::size_t e = 0; e < 16; ++e) dest[e] = p.e[e] * st.ray_const(j);
      }
    }
  }
  if (in.catmdata.aerosol == 1) {
    caerovmsmat(st, aerosol_phase(st), st.aerosol.omega, st.aer_const, w.geometry, w.samples, w.aer,
                out);
  }
  if (in.catmdata.cloud == 1) {
    caerovmsmat(st, cloud_phase(st), st.cloud.omega, st.cld_const, w.geometry, w.samples, w.cld,
                out);
  }
  if (upward && in.surface.isurf >= 1) diffuse_reflection(in, w, out);
}

// Step 7: vout along the whole column, the multiple-scattered part carried through each layer
// with the linear-source weights of the sweeps and the single-scattered part added as computed.
void integrate(const ViewInputs& in, ViewWork& w, bool upward, std::ostream& out) {
  const SolverState& st = in.state;
  const int nlev = st.nlev;
  const ViewSources sources = view_sources(in.catmdata, w.ray, w.aer, w.cld);
  LevelSources near = level_sources(st, sources, upward ? nlev : 1);
  const int first = upward ? nlev : 1;
  const int step = upward ? -1 : 1;
  for (int s = 1; s <= 4; ++s) w.vout(s, first) = w.vss(s, first);
  if (upward && st.ndown >= 1 && in.surface.isurf >= 1) {
    const std::array<double, 4> r = surface_source(st, w.surface, st.ndown);
    for (int s = 1; s <= st.nstokes; ++s) w.vout(s, nlev) += r[static_cast<std::size_t>(s - 1)];
  }
  for (int l = first + step; l >= 1 && l <= nlev; l += step) {
    const int left = l - step;
    const int m = upward ? l : l - 1;  // the layer between the two levels
    const LevelSources far = level_sources(st, sources, l);
    const LayerWeights lw = layer_weights(w.transmission(l), w.path(l));
    const std::array<double, 4> j =
        layer_source(far, near, lw, st.aerfrac(m), st.rayfrac(m), st.cldfrac(m));
    for (int s = 1; s <= 4; ++s) {
      const auto i = static_cast<std::size_t>(s - 1);
      w.vout(s, l) = (w.vout(s, left) - w.vss(s, left)) * w.transmission(l) + j[i] + w.vss(s, l);
    }
    fortio::print(out, "vout(1)", w.vout(1, l), " enew(1)", j[0]);
    near = far;
  }
}

}  // namespace

void view(const ViewInputs& in, ViewWork& w, int level, double theta_v_deg, double phi_v_deg,
          int mode, std::ostream& out) {
  const SolverState& st = in.state;
  const int nlev = st.nlev;
  for (int l = 1; l <= nlev; ++l) {
    for (int s = 1; s <= 4; ++s) {
      w.vout(s, l) = 0.0;
      w.vss(s, l) = 0.0;
    }
  }
  const bool upward = is_upward(theta_v_deg);
  w.geometry.set(theta_v_deg, phi_v_deg);
  sun_vectors(in, w, out);
  if (upward && in.surface.isurf >= 1) w.surface_beam = beam_reflection(in, w, out);
  extrass(in, w, upward);

  if (mode == view_single_scattering) {
    for (int l = 1; l <= nlev; ++l)
      for (int s = 1; s <= 4; ++s) w.vout(s, l) = w.vss(s, l);
    return;
  }
  if (in.interpms) {
    const std::array<double, 4> ms = interpms(st, level, theta_v_deg, phi_v_deg, out);
    for (int s = 1; s <= st.nstokes; ++s) {
      w.vout(s, level) = ms[static_cast<std::size_t>(s - 1)] + w.vss(s, level);
    }
    return;
  }
  if (mode > 0) view_matrices(in, w, upward, out);
  integrate(in, w, upward, out);
}

}  // namespace kestralund
