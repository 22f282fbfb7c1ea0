#include "surface/crsfc.hpp"

#include <cmath>

#include "common/consts.hpp"
#include "fortio/output.hpp"
#include "surface/ocean.hpp"

namespace kestralund {

namespace {

// Sub-grid of the ice model's bin average: points per azimuth bin and per zenith bin, both
// ends included.
constexpr int ice_azimuth_points = 30;
constexpr int ice_zenith_points = 10;

// Element i (from 1) of a span; checked in debug builds like FArray.
double at(std::span<const double> v, int i) {
#ifdef KESTRALUND_BOUNDS_CHECK
  if (i < 1 || i > static_cast<long>(v.size()))
    detail::bounds_violation(1, i, 1, static_cast<long>(v.size()));
#endif
  return v[static_cast<std::size_t>(i - 1)];
}

// A depolarizing reflector: the total incident intensity is reflected as unpolarized light.
void fill_depolarizing(FArray<double, 4>& r, int i, int j, int nstokes, double value) {
  if (nstokes == 1) {
    r(1, 1, i, j) = value;
    return;
  }
  for (int l = 1; l <= nstokes; ++l)
    for (int k = 1; k <= nstokes; ++k) r(k, l, i, j) = 0.0;
  r(1, 1, i, j) = value / 2.0;
  r(2, 1, i, j) = value / 2.0;
  r(1, 2, i, j) = value / 2.0;
  r(2, 2, i, j) = value / 2.0;
}

// Cosine of incidence: of the beam itself, or the mean cosine of the incident line's bin.
double incident_factor(const CrsfcInput& in) {
  if (in.incidence == Incidence::beam) return std::cos(in.theta_in * consts::dtr);
  return at(in.wflx, in.idx) / at(in.wmu, in.idx);
}

void fill_lambert(const CrsfcInput& in, FArray<double, 4>& r) {
  // The normalisation makes the discrete hemispheric integral of the reflected radiance,
  // sum_j (-wflx_j) sum_i g_i pi/6 R (g_i = 1 at the end azimuths, 2 between), equal to the
  // albedo times the cosine of incidence exactly; a single direction takes the continuous pi.
  double norm = consts::pi;
  if (in.nmu >= 2) {
    double sum = 0.0;
    for (int j = in.ndown + 1; j <= in.nmu; ++j) sum += at(in.wflx, j);
    norm = -sum * static_cast<double>(2 * in.nphi - 2) * consts::pisixth;
  }
  // A horizon beam (theta_in = 90, whose cosine is 6e-17 in double) reflects nothing either.
  const bool lit = std::cos(in.theta_in * consts::dtr) > 0.0 && in.theta_in < 90.0;
  const double value = lit ? incident_factor(in) * in.refl / norm : 0.0;
  for (int j = in.ndown + 1; j <= in.nmu; ++j)
    for (int i = 1; i <= in.nphi; ++i) fill_depolarizing(r, i, j, in.nstokes, value);
}

// The ice model averaged over the solid-angle bin of each reflected direction (in the
// single-direction form: over the bin of the incident direction), weighted by |mu|.
void fill_ice(const CrsfcInput& in, IceModel& ice, FArray<double, 4>& r) {
  const bool single = in.nmu == 1 && in.nphi == 1;
  const double f_in = incident_factor(in);
  double azimuth[ice_azimuth_points + 1];       // [point 1..30] degrees
  double zenith[ice_zenith_points + 1];         // [point 1..10] degrees
  double cosine[ice_zenith_points + 1];         // [point 1..10]
  double along_zenith[ice_azimuth_points + 1];  // [azimuth point 1..30] integral over mu

  for (int j = in.ndown + 1; j <= in.nmu; ++j) {
    const double theta_lo = at(in.theta_bounds, j);
    const double theta_step = (at(in.theta_bounds, j + 1) - theta_lo) / 9.0;
    for (int k = 1; k <= ice_zenith_points; ++k) {
      zenith[k] = theta_lo + (k - 1) * theta_step;
      cosine[k] = std::cos(zenith[k] * consts::dtr);
    }
    double m_sum = 0.0;
    for (int k = 2; k <= ice_zenith_points; ++k)
      m_sum += (cosine[k] - cosine[k - 1]) / 2.0 * (cosine[k - 1] + cosine[k]);

    for (int i = 1; i <= in.nphi; ++i) {
      const double phi_lo = at(in.phi_bounds, i);
      const double phi_step = (at(in.phi_bounds, i + 1) - phi_lo) / 29.0;
      for (int a = 1; a <= ice_azimuth_points; ++a) {
        azimuth[a] = phi_lo + (a - 1) * phi_step;
        float rho[ice_zenith_points + 1];  // [zenith point 1..10]
        for (int k = 1; k <= ice_zenith_points; ++k) {
          double psi, theta_s, theta_v;
          if (single) {
            psi = std::acos(std::cos((at(in.phi, 1) - azimuth[a]) * consts::dtr)) / consts::dtr;
            theta_s = zenith[k];
            theta_v = 180.0 - at(in.theta, 1);
          } else {
            psi = std::acos(std::cos((azimuth[a] - in.phi_in) * consts::dtr)) / consts::dtr;
            theta_s = in.theta_in;
            theta_v = 180.0 - zenith[k];
          }
          rho[k] = ice.brdfice(static_cast<float>(theta_s), static_cast<float>(theta_v),
                               static_cast<float>(psi));
        }
        double sum = 0.0;
        for (int k = 2; k <= ice_zenith_points; ++k)
          sum +=
              (cosine[k] - cosine[k - 1]) / 2.0 * (cosine[k - 1] * rho[k - 1] + cosine[k] * rho[k]);
        along_zenith[a] = sum;
      }
      double total = 0.0, weight = 0.0;
      for (int a = 2; a <= ice_azimuth_points; ++a) {
        const double delta = (azimuth[a] - azimuth[a - 1]) * consts::dtr;
        total += delta * (along_zenith[a - 1] + along_zenith[a]) / 2.0;
        weight += delta * m_sum;
      }
      fill_depolarizing(r, i, j, in.nstokes, total * f_in * in.refl / weight);
    }
  }
}

// Ocean and mirror: the kernels' matrices, and the fraction of an unpolarized incident flux
// that the discrete matrix reflects.
void fill_water(const CrsfcInput& in, const Cocean& cocean, FArray<double, 4>& r,
                std::ostream& out) {
  double reflected = 0.0;
  const double phi_i = in.phi_in * consts::dtr;
  for (int i = 1; i <= in.nphi; ++i) {
    const double phi_r = at(in.phi, i) * consts::dtr;
    for (int j = in.ndown + 1; j <= in.nmu; ++j) {
      const double theta_r = 180.0 - at(in.theta, j);
      const Stokes4x4 m =
          in.isfc == surface_ocean
              ? brdfsea(theta_r, phi_r, in.theta_in, phi_i, cocean.index_real, cocean.index_imag,
                        cocean.wind_speed, cocean.wind_azimuth, 1.0, out)
              : brdfmir(theta_r, phi_r, in.theta_in, phi_i, cocean.index_real, cocean.index_imag,
                        at(in.wmu, j) * consts::pisixth);
      for (int l = 1; l <= 4; ++l)
        for (int k = 1; k <= 4; ++k) r(k, l, i, j) = m(k, l);

      const double a = r(1, 1, i, j) + r(1, 2, i, j) + r(2, 1, i, j) + r(2, 2, i, j);
      const double g = (i == 1 || i == in.nphi) ? 1.0 : 2.0;
      reflected = reflected - at(in.wflx, j) * consts::pisixth * g * 0.5 * a;
      if (in.nstokes == 1) {
        r(1, 1, i, j) = a / 2.0;
        r(1, 2, i, j) = 0.0;
        r(2, 1, i, j) = 0.0;
        r(2, 2, i, j) = 0.0;
      }
    }
  }
  fortio::print(out, "crsfc. sum= ", reflected, in.theta_in);
}

}  // namespace

int crsfc(const CrsfcInput& in, const Cocean& cocean, IceModel& ice, FArray<double, 4>& r,
          std::ostream& out) {
  switch (in.isfc) {
    case surface_lambert:
      fill_lambert(in, r);
      return 0;
    case surface_ice:
      fill_ice(in, ice, r);
      return 0;
    case surface_ocean:
    case surface_mirror:
      fill_water(in, cocean, r, out);
      return 0;
    default:
      fortio::print(out, "crsfc. wrong surface type. must have isfc=0-4");
      return 1;
  }
}

}  // namespace kestralund
