#include "views/view_matrices.hpp"

#include <cmath>

#include "common/consts.hpp"
#include "common/runparams.hpp"
#include "common/stop.hpp"
#include "fortio/output.hpp"

namespace kestralund {

namespace {

using consts::dtr;

// Sub-bands of a bin: zenith and azimuth.
constexpr int zenith_subbands = 10;
constexpr int azimuth_subbands = 30;
constexpr double bin_width_deg = consts::azimuth_step_deg;

// |mu_j -+ mu_v| and |cos(dphi) -+ 1| below this: the view is the exact forward (backward)
// direction of the bin's centre.
constexpr double same_direction_limit = 1.0e-6;

// The eight elements that are odd in the azimuth difference: they change sign with it.
constexpr int odd_elements[8][2] = {{1, 3}, {2, 3}, {3, 1}, {3, 2}, {1, 4}, {2, 4}, {4, 1}, {4, 2}};

// An angle in degrees reduced to (-180, 180].
double reduced_deg(double a) {
  double r = std::fmod(a, 360.0);
  if (r > 180.0) r -= 360.0;
  if (r <= -180.0) r += 360.0;
  return r;
}

// Cosine and sine of an angle in degrees, exact at the multiples of 90 degrees, so that the
// principal plane and the perpendicular plane keep their exact zeros.
void cos_sin_deg(double a, double& c, double& s) {
  if (a == 0.0) {
    c = 1.0, s = 0.0;
  } else if (a == 90.0) {
    c = 0.0, s = 1.0;
  } else if (a == -90.0) {
    c = 0.0, s = -1.0;
  } else if (a == 180.0) {
    c = -1.0, s = 0.0;
  } else {
    c = std::cos(a * dtr);
    s = std::sin(a * dtr);
  }
}

// The raw point matrix of the particle (no normalisation), incident (mu_in, sin_in) into
// scattered (mu, s), azimuth difference (c, n, dphi_rad). With one Stokes component only
// p(1,1) is set, to the intensity scattered from unpolarised light, (P11 + P12 + P21 + P22)/2,
// which does not depend on the meridian frames: for the four-element table
// ((T1 + T2)(1 + cos^2) + 4 cos T3)/2 of the scattering angle (the matrix of paero in the
// scattering plane, where the azimuth difference is 0), for the six-element table a1 (the
// rotations keep I1 + I2 of unpolarised light).
[[gnu::always_inline]] inline void particle_point(const ParticlePhase& phase, int nstokes,
                                                  double mu_in, double sin_in, double mu, double s,
                                                  double c, double n, double dphi_rad, Matrix4& p,
                                                  std::ostream& out) {
  const double cos_scat = mu_in * mu + sin_in * s * c;
  if (phase.type == dist_henyey_greenstein) {
    p(1, 1) = phg(cos_scat, phase.g);
    return;
  }
  if (nstokes == 1) {
    const FineIndex fi = tfineindx(cos_scat, out);
    auto column = [&](int k) {
      return fi.w1 * phase.table(fi.row1, k) + fi.w2 * phase.table(fi.row2, k);
    };
    if (phase.type == dist_nonspherical) {
      p(1, 1) = column(2);
    } else {
      const double cos2 = cos_scat * cos_scat;
      p(1, 1) = ((column(1) + column(2)) * (1 + cos2) + 4 * cos_scat * column(3)) / 2;
    }
    return;
  }
  if (phase.type == dist_nonspherical) {
    paero2(phase.table, cos_scat, mu_in, mu, dphi_rad, p, out);
  } else {
    paero(phase.table, cos_scat, mu_in, sin_in, mu, s, c, n, false, p, out);
  }
}

// A raw particle matrix in the solver's storage, times `factor`.
Matrix4 stored(const ParticlePhase& phase, const Matrix4& p, int nstokes, double factor) {
  Matrix4 m;
  const bool hg = phase.type == dist_henyey_greenstein;
  if (nstokes == 1) {
    // p(1,1) holds the intensity from unpolarised light already (particle_point).
    m(1, 1) = (hg ? p(1, 1) : p(1, 1) * phase.w) * factor;
  } else if (hg) {
    // The Henyey-Greenstein function does not polarise: half for each linear component.
    const double half = p(1, 1) / 2 * factor;
    m(1, 1) = m(2, 1) = m(1, 2) = m(2, 2) = half;
  } else {
    for (std::size_t e = 0; e < 16; ++e) m.e[e] = p.e[e] * phase.w * factor;
  }
  return m;
}

// The azimuth sub-bands of the bin centred on the azimuth difference centre_deg: 30 of 1
// degree; in exactly forward (backward) geometry the 15 on one side of 0 (180) degrees, double
// weight (their mirror images give the same even elements).
AzimuthSubBands full_bin(double centre_deg) {
  AzimuthSubBands b;
  const double step = bin_width_deg / azimuth_subbands;
  for (int i = 1; i <= azimuth_subbands; ++i) {
    const double psi = (centre_deg - bin_width_deg / 2 + (i - 0.5) * step) * dtr;
    b.psi_rad[static_cast<std::size_t>(b.count)] = psi;
    b.cos_psi[static_cast<std::size_t>(b.count)] = std::cos(psi);
    b.sin_psi[static_cast<std::size_t>(b.count)] = std::sin(psi);
    ++b.count;
  }
  b.weight = step * dtr;
  return b;
}

AzimuthSubBands half_bin(bool forward) {
  AzimuthSubBands b;
  const double step = bin_width_deg / azimuth_subbands;
  for (int i = 1; i <= azimuth_subbands / 2; ++i) {
    // Forward: 14.5 .. 0.5 degrees from the outer edge inwards; backward: 165.5 .. 179.5.
    const double psi_deg = forward ? (azimuth_subbands / 2 + 0.5 - i) * step
                                   : 180.0 - bin_width_deg / 2 + (i - 0.5) * step;
    const double psi = psi_deg * dtr;
    b.psi_rad[static_cast<std::size_t>(b.count)] = psi;
    b.cos_psi[static_cast<std::size_t>(b.count)] = std::cos(psi);
    b.sin_psi[static_cast<std::size_t>(b.count)] = std::sin(psi);
    ++b.count;
  }
  b.weight = 2 * step * dtr;
  return b;
}

// The zenith sub-bands of the bin [theta - lower, theta + upper] of line j; stops the run on a
// bin of no solid angle or a sub-band of negative d(mu) (pavinp's guards).
void zenith_subbands_of(BinSamples& b, int j, double theta, double lower, double upper,
                        std::ostream& out) {
  const auto at = static_cast<std::size_t>(j - 1);
  b.solid_angle[at] =
      (std::cos((theta - lower) * dtr) - std::cos((theta + upper) * dtr)) * (bin_width_deg * dtr);
  if (b.solid_angle[at] <= 0) {
    fortio::print(out, "pavinp. hey what is the deal?");
    fortio::print(out, "pavinp. delomega (solid angle) is zero.");
    throw Stop("pavinp: a bin of no solid angle");
  }
  const double width = (lower + upper) / zenith_subbands;
  std::array<double, zenith_subbands> centre{};
  for (int k = 0; k < zenith_subbands; ++k)
    centre[static_cast<std::size_t>(k)] = theta - lower + (k + 0.5) * width;
  for (int k = 0; k < zenith_subbands; ++k) {
    const auto sk = static_cast<std::size_t>(k);
    const double a = centre[sk];
    const double lo = a - width / 2, hi = a + width / 2;
    const double dmu = std::cos(lo * dtr) - std::cos(hi * dtr);
    if (dmu < 0) {
      fortio::print(out, "pavinp. hey what is the deal?");
      fortio::print(out, "pavinp. domega (solid angle) is zero.");
      fortio::print(out, "pavinp. dmu=", dmu);
      fortio::print(out, "pavinp. theta from", lo, " to", hi);
      fortio::print(out, "pavinp. c1=", lo * dtr, "c2=", hi * dtr);
      fortio::print(out, std::span<const double>(centre));
      throw Stop("pavinp: a sub-band of negative solid angle");
    }
    b.dmu[at][sk] = dmu;
    b.mu[at][sk] = std::cos(a * dtr);
    b.sin_theta[at][sk] = std::sin(a * dtr);
  }
}

// The average of the raw particle matrix over the bin of line j (zenith sub-bands of `b`,
// azimuth sub-bands `az`) into the view direction.
Matrix4 pavinp(const ParticlePhase& phase, int nstokes, const BinSamples& b, int j,
               const AzimuthSubBands& az, const ViewGeometry& view, std::ostream& out) {
  const auto at = static_cast<std::size_t>(j - 1);
  Matrix4 total, p;
  const int elements = nstokes == 1 || phase.type == dist_henyey_greenstein ? 1 : 16;
  for (int k = 0; k < zenith_subbands; ++k) {
    const auto sk = static_cast<std::size_t>(k);
    const double mu_in = b.mu[at][sk], sin_in = b.sin_theta[at][sk];
    const double w = az.weight * b.dmu[at][sk];
    for (int i = 0; i < az.count; ++i) {
      const auto si = static_cast<std::size_t>(i);
      particle_point(phase, nstokes, mu_in, sin_in, view.mu, view.sin_theta, az.cos_psi[si],
                     az.sin_psi[si], az.psi_rad[si], p, out);
      for (int e = 0; e < elements; ++e) {
        total.e[static_cast<std::size_t>(e)] += p.e[static_cast<std::size_t>(e)] * w;
      }
    }
  }
  for (double& e : total.e) e /= b.solid_angle[at];
  return total;
}

}  // namespace

void ViewGeometry::set(double theta_v_deg, double phi_v_deg) {
  theta_deg = theta_v_deg;
  phi_deg = phi_v_deg;
  mu = std::cos(theta_v_deg * dtr);
  sin_theta = std::sin(theta_v_deg * dtr);
  line_mu(1) = mu;
  line_sin(1) = sin_theta;
  line_theta(1) = theta_v_deg;
  for (int a = 1; a <= view_azimuths; ++a) {
    const auto i = static_cast<std::size_t>(a - 1);
    dphi_deg[i] = reduced_deg(phi_v_deg - (a - 1) * consts::azimuth_step_deg);
    cos_sin_deg(dphi_deg[i], cos_dphi[i], sin_dphi[i]);
    if (a <= param::mazim) {
      cos_first(a) = cos_dphi[i];
      sin_first(a) = sin_dphi[i];
    } else {
      cos_second(a - param::mazim) = cos_dphi[i];
      sin_second(a - param::mazim) = sin_dphi[i];
    }
  }
  // rayphase fills seven azimuths per call; the two beyond the twelfth are not read.
  for (int k = view_azimuths - param::mazim + 1; k <= param::mazim; ++k) {
    cos_second(k) = 1.0;
    sin_second(k) = 0.0;
  }
}

void pray(double mu_in, double sin_in, const ViewGeometry& view, bool aniso, double gamma,
          int nstokes, std::array<Matrix4, view_azimuths>& m) {
  std::array<double, 16 * param::mazim> slab;  // [element 1..16, azimuth 1..7]
  auto fill = [&](const AzimuthTable& c, const AzimuthTable& s, int first, int count) {
    const SlabGeometry g{view.line_mu, view.line_sin, view.line_theta, c, s, 1};
    rayphase(mu_in, sin_in, g, MatrixSlab(slab.data(), 16 * param::mazim), aniso, gamma, nstokes);
    for (int k = 0; k < count; ++k) {
      std::copy_n(slab.data() + 16 * k, 16, m[static_cast<std::size_t>(first + k)].e.data());
    }
  };
  fill(view.cos_first, view.sin_first, 0, param::mazim);
  fill(view.cos_second, view.sin_second, param::mazim, view_azimuths - param::mazim);
}

Matrix4 oneaerop(const ParticlePhase& phase, double mu_in, double sin_in, double mu, double s,
                 double cos_dphi, double sin_dphi, double dphi_rad, int nstokes, double factor,
                 std::ostream& out) {
  Matrix4 p;
  particle_point(phase, nstokes, mu_in, sin_in, mu, s, cos_dphi, sin_dphi, dphi_rad, p, out);
  return stored(phase, p, nstokes, factor);
}

void caerovmsmat(const SolverState& st, const ParticlePhase& phase, double omega,
                 const LineTable& constants, const ViewGeometry& view, BinSamples& samples,
                 ViewMatrices& matrices, std::ostream& out) {
  const int nmu = st.nmu;
  for (int j = 1; j <= nmu; ++j) {
    const double theta = st.theta_deg(j);
    const double lower = j == 1 ? st.theta_deg(1) : (theta - st.theta_deg(j - 1)) / 2;
    const double upper = j == nmu ? 180.0 - theta : (st.theta_deg(j + 1) - theta) / 2;
    zenith_subbands_of(samples, j, theta, lower, upper, out);
  }
  for (int a = 1; a <= view_azimuths; ++a) {
    samples.azimuth[static_cast<std::size_t>(a - 1)] =
        full_bin(view.dphi_deg[static_cast<std::size_t>(a - 1)]);
  }
  for (int j = 1; j <= nmu; ++j) {
    const double factor = constants(j) * omega;
    for (int a = 1; a <= view_azimuths; ++a) {
      const auto ia = static_cast<std::size_t>(a - 1);
      const double c = view.cos_dphi[ia];
      const bool forward = std::abs(st.mu(j) - view.mu) < same_direction_limit &&
                           std::abs(c - 1.0) < same_direction_limit;
      const bool backward = std::abs(st.mu(j) + view.mu) < same_direction_limit &&
                            std::abs(c + 1.0) < same_direction_limit;
      Matrix4 average;
      if (forward || backward) {
        fortio::write(out, forward ? "(a8,f8.2,f8.2,f8.2)" : "(a9,f8.2,f8.2,f8.2)",
                      forward ? "forward" : "backward", st.theta_deg(j), view.theta_deg,
                      view.dphi_deg[ia]);
        average = pavinp(phase, st.nstokes, samples, j, half_bin(forward), view, out);
        // Over the whole bin, symmetric about the principal plane, the odd elements vanish.
        for (const auto& ij : odd_elements) average(ij[0], ij[1]) = 0.0;
      } else {
        average = pavinp(phase, st.nstokes, samples, j, samples.azimuth[ia], view, out);
      }
      const Matrix4 m = stored(phase, average, st.nstokes, factor);
      std::copy(m.e.begin(), m.e.end(), &matrices(1, a, j));
    }
  }
}

}  // namespace kestralund
