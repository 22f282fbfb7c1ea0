#include "solver/scattering.hpp"

#include <cmath>

#include "common/consts.hpp"
#include "common/runparams.hpp"
#include "common/stop.hpp"
#include "fortio/output.hpp"
#include "solver/cell_average.hpp"
#include "solver/fine_angle.hpp"

namespace kestralund {

namespace {

// Thresholds of the rotation geometry; single-precision literals widened to double.
constexpr double cos_unit_limit = double(0.9999f);           // coskr snaps to +-1 at and above
constexpr double sin_zero_limit = double(1.0e-4f);           // sinkr snaps to 0 at and below
constexpr double scattering_plane_limit = double(0.99999f);  // |cos| beyond: no plane
// |mu' -+ mu| below this: the cell holds the exact forward (backward) direction.
constexpr double same_direction_limit = double(1.0e-6f);

// Number of zenith and azimuth sub-intervals of a cell.
constexpr int cell_samples = 30;

// 3/(8 pi): the Rayleigh phase matrix normalised to 1 over the sphere.
constexpr double rayleigh_factor = 0.375 / consts::pi;

// Linear interpolation in a column of the fine table. The table is read through its storage
// (rows 1..1801 of a column are contiguous) so that the sampling loops need no index
// arithmetic beyond the row; the rows come from fine_index() and lie in 1..1801.
[[gnu::always_inline]] inline double interpolate(const FArray2<double>& table, const FineIndex& fi,
                                                 int column) {
#ifdef KESTRALUND_BOUNDS_CHECK
  return fi.w1 * table(fi.row1, column) + fi.w2 * table(fi.row2, column);
#else
  const double* c = table.data() + (column - 1) * table.extent(0) - 1;
  return fi.w1 * c[fi.row1] + fi.w2 * c[fi.row2];
#endif
}

[[noreturn, gnu::noinline, gnu::cold]] void stop_fine_index(double cos_scat, const FineIndex& fi,
                                                            std::ostream& out) {
  // Fixed message text: captheta is the scattering angle, MT the first row of the pair.
  fortio::print(out, "Tfineindx. cos_captheta=", cos_scat);
  fortio::print(out, "Tfineindx. captheta=", fi.theta_deg, " MT=", fi.row1);
  throw Stop("tfineindx: scattering angle beyond the table");
}

// Rows and weights of the fine table for a scattering angle (tfineindx).
[[gnu::always_inline]] inline FineIndex fine_index(double cos_scat, std::ostream& out) {
  if (cos_scat >= 1.0) return {0.0, 1.0, 0.0, 1, 2};
  if (cos_scat <= -1.0) return {180.0, 0.0, 1.0, param::mphase_angle - 1, param::mphase_angle};
  // The scattering angle in tenths of a degree: rows are 0.1 degree apart, row 1 at 0.
  const double tenths = fine_tenths(cos_scat);
  FineIndex fi;
  fi.theta_deg = tenths / 10;
  // Beyond the last row (or not a number, from a broken angle grid): no row pair exists.
  if (!(tenths < param::mphase_angle - 1)) {
    fi.row1 = std::isnan(tenths) ? 0 : static_cast<int>(tenths) + 1;
    stop_fine_index(cos_scat, fi, out);
  }
  const int whole_tenths = static_cast<int>(tenths);
  fi.w2 = tenths - whole_tenths;
  fi.w1 = 1 - fi.w2;
  fi.row1 = whole_tenths + 1;
  fi.row2 = whole_tenths + 2;
  return fi;
}

// The eight elements that are odd in the azimuth difference.
constexpr int odd_elements[8][2] = {{1, 3}, {2, 3}, {3, 1}, {3, 2}, {1, 4}, {2, 4}, {4, 1}, {4, 2}};

// A degenerate cell stops the run after the fixed first line of the message and `what`.
[[noreturn]] void stop_cell(std::ostream& out, const char* what) {
  fortio::print(out, "hey what is the deal?");
  fortio::print(out, what);
  throw Stop("aerohump: degenerate solid-angle cell");
}

// The azimuth samples of a cell (radians, with their cosines and sines) in the order they are
// summed, and the weight of each (radians).
struct AzimuthSamples {
  std::array<double, cell_samples> cos_phi{}, sin_phi{}, phi_rad{};
  int count = 0;
  double weight = 0.0;
};

AzimuthSamples azimuth_samples(double phi_deg, double dphi_deg, bool forward, bool backward) {
  AzimuthSamples a;
  const double step = dphi_deg / cell_samples;
  const double half = dphi_deg / 2;
  auto put = [&a](double deg) {
    const double r = deg * consts::dtr;
    a.phi_rad[static_cast<std::size_t>(a.count)] = r;
    a.cos_phi[static_cast<std::size_t>(a.count)] = std::cos(r);
    a.sin_phi[static_cast<std::size_t>(a.count)] = std::sin(r);
    ++a.count;
  };
  if (forward) {
    // The half on the positive side, from its outer edge inwards, double weight.
    for (int i = cell_samples / 2; i >= 1; --i) put(phi_deg + (i - 0.5) * step);
    a.weight = 2 * step * consts::dtr;
  } else if (backward) {
    for (int i = 1; i <= cell_samples / 2; ++i) put(phi_deg - half + (i - 0.5) * step);
    a.weight = 2 * step * consts::dtr;
  } else {
    for (int i = 1; i <= cell_samples; ++i) put(phi_deg - half + (i - 0.5) * step);
    a.weight = step * consts::dtr;
  }
  return a;
}

// Sums point * (azimuth weight * zenith weight d(mu)) over the cell's samples, zenith samples
// outer; `point` fills the 4 x 4 point matrix for (cos_scat, incident, scattered, azimuth
// sample).
template <class Point>
void sum_cell(Matrix4& total, const AzimuthSamples& az, const double* mu, const double* s,
              const double* dmu, double mu_in, double sin_in, Point point) {
  Matrix4 p;
  for (int t = 0; t < cell_samples; ++t) {
    const double w = az.weight * dmu[t];  // solid angle of the sample
    for (int a = 0; a < az.count; ++a) {
      const double cos_scat =
          mu_in * mu[t] + sin_in * s[t] * az.cos_phi[static_cast<std::size_t>(a)];
      point(p, cos_scat, mu[t], s[t], a);
      for (int e = 0; e < 16; ++e)
        total.e[static_cast<std::size_t>(e)] += p.e[static_cast<std::size_t>(e)] * w;
    }
  }
}

}  // namespace

double coskr(double x) {
  const double c = std::cos(x);
  if (std::abs(c) >= cos_unit_limit) return c > 0 ? 1.0 : -1.0;
  return c;
}

double sinkr(double x) {
  const double s = std::sin(x);
  if (std::abs(s) <= sin_zero_limit) return 0.0;
  return s;
}

double phg(double cos_scat, double g) {
  return (1 - g * g) / (4 * consts::pi * std::pow(1 + g * g - 2 * g * cos_scat, 1.5));
}

FineIndex tfineindx(double cos_scat, std::ostream& out) { return fine_index(cos_scat, out); }

namespace {

// The point matrix of a sphere table (paero) from the sums T1..T4 of its columns 1-4, the
// products of the amplitude combinations D1 = (S2 - cos(Theta) S1)/sin^2(Theta) and
// D2 = (S1 - cos(Theta) S2)/sin^2(Theta) described at ParticlePhase.
//
// A sphere's amplitude matrix (Bohren and Huffman 1983, eq. 3.12, with S3 = S4 = 0) is S2 for
// the field parallel and S1 for the field perpendicular to the scattering plane. With
// S1 = D2 + cos(Theta) D1 and S2 = D1 + cos(Theta) D2 it takes an incident field E (normal to
// the incident direction k) into D2 E + D1 (cos(Theta) E - k (k'.E)), projected on the plane
// normal to the scattered direction k': a form that needs no scattering plane. In the meridian
// frames, (l, r) of the incident and (l', r') of the scattered direction, it reads
//   E_l' = (D2 l'.l + D1 c) E_l + (D2 mu + D1 mu_in) n E_r,
//   E_r' = -(D2 mu_in + D1 mu) n E_l + (D2 c + D1 l'.l) E_r,
// with l'.l = mu mu_in c + s sin_in and r'.r = c. The matrix of the Stokes components
// I1 = |E_l|^2, I2 = |E_r|^2, I3 = 2 Re(E_l E_r*), I4 = 2 Im(E_l E_r*) is built of products of
// these amplitudes, linear in |D1|^2, |D2|^2, Re(D1 D2*) and Im(D1 D2*); summed over the size
// distribution, T1, T2, T3 and -T4 stand in their place. T2 = 1 with the others 0 (S1 = 1,
// S2 = cos(Theta)) gives Chandrasekhar's Rayleigh matrix, as in rayphase.
[[gnu::always_inline]] inline void paero_point(const FArray2<double>& table, double cos_scat,
                                               double mu_in, double sin_in, double mu, double s,
                                               double c, double n, bool pair, Matrix4& p,
                                               std::ostream& out) {
  const FineIndex fi = fine_index(cos_scat, out);
  const double t1 = interpolate(table, fi, 1);
  const double t2 = interpolate(table, fi, 2);
  const double t3 = interpolate(table, fi, 3);
  const double t4 = interpolate(table, fi, 4);
  const double l_dot_l = mu * mu_in * c + s * sin_in;  // l'.l; r'.r is c
  const double mu_mu_in = mu * mu_in;
  const double c2 = c * c, n2 = n * n, l_dot_l2 = l_dot_l * l_dot_l;
  const double mu_in2 = mu_in * mu_in, mu2 = mu * mu;
  p(1, 1) = c2 * t1 + l_dot_l2 * t2 + 2 * l_dot_l * c * t3;
  p(2, 2) = l_dot_l2 * t1 + c2 * t2 + 2 * l_dot_l * c * t3;
  p(1, 2) = (mu_in2 * t1 + mu2 * t2 + 2 * mu_mu_in * t3) * n2;
  p(2, 1) = (mu_in2 * t2 + mu2 * t1 + 2 * mu_mu_in * t3) * n2;
  p(3, 3) = (l_dot_l * c - mu_mu_in * n2) * (t1 + t2) + (c2 + l_dot_l2 - (mu_in2 + mu2) * n2) * t3;
  p(4, 4) = (l_dot_l * c + mu_mu_in * n2) * (t1 + t2) + (c2 + l_dot_l2 + (mu_in2 + mu2) * n2) * t3;
  p(3, 4) = (c2 - l_dot_l2 - (mu2 - mu_in2) * n2) * t4;
  p(4, 3) = (l_dot_l2 - c2 - (mu2 - mu_in2) * n2) * t4;
  if (pair) {
    for (const auto& ij : odd_elements) p(ij[0], ij[1]) = 0.0;
    return;
  }
  p(1, 3) = (mu_in * c * t1 + mu * l_dot_l * t2 + (mu_in * l_dot_l + mu * c) * t3) * n;
  p(2, 3) = -(mu_in * c * t2 + mu * l_dot_l * t1 + (mu_in * l_dot_l + mu * c) * t3) * n;
  p(3, 1) = -2 * n * (mu * c * t1 + mu_in * l_dot_l * t2 + (mu_in * c + mu * l_dot_l) * t3);
  p(3, 2) = 2 * n * (mu * c * t2 + mu_in * l_dot_l * t1 + (mu_in * c + mu * l_dot_l) * t3);
  p(1, 4) = (mu * c - mu_in * l_dot_l) * n * t4;
  p(2, 4) = -p(1, 4);
  p(4, 1) = 2 * n * t4 * (mu_in * c - mu * l_dot_l);
  p(4, 2) = -p(4, 1);
}

}  // namespace

void paero(const FArray2<double>& table, double cos_scat, double mu_in, double sin_in, double mu,
           double s, double c, double n, bool pair, Matrix4& p, std::ostream& out) {
  paero_point(table, cos_scat, mu_in, sin_in, mu, s, c, n, pair, p, out);
}

RotationAngles crotang(double mu1, double phi1, double mu2, double phi2) {
  const double s1 = std::sqrt(1 - mu1 * mu1);
  const double s2 = std::sqrt(1 - mu2 * mu2);
  const double dphi = phi1 - phi2;
  RotationAngles r;
  r.cos_scat = coskr(dphi) * s1 * s2 + mu1 * mu2;
  if (std::abs(r.cos_scat) < scattering_plane_limit) {
    const double sin_scat = std::sqrt(1 - r.cos_scat * r.cos_scat);
    const double cos_a = (s1 * mu2 - std::cos(dphi) * s2 * mu1) / sin_scat;
    const double cos_b = (s2 * mu1 - std::cos(dphi) * s1 * mu2) / sin_scat;
    r.cos2a = 2 * cos_a * cos_a - 1;
    r.cos2b = 2 * cos_b * cos_b - 1;
    // sin(sigma) = sin(dphi) s / sin(scattering angle) (sine rule of the spherical triangle
    // zenith - incident - scattered). The sine of the azimuth difference keeps its sign, so
    // that a direction on the other side of the incident meridian plane is rotated the other
    // way and the matrix of -dphi is the mirror image D P(dphi) D of the matrix of dphi. The
    // rotations turn by -sigma: that is the sense of the solver's Stokes frames, in which
    // this product reproduces the closed-form matrices (rayphase, paero) and the vertical
    // case below.
    const double sin_dphi = sinkr(dphi);
    r.sin2a = -(2 * cos_a * sin_dphi * s2 / sin_scat);
    r.sin2b = -(2 * cos_b * sin_dphi * s1 / sin_scat);
  } else if (std::abs(mu1) < scattering_plane_limit) {
    // Forward or backward scattering off the vertical: no rotation.
    r.cos2a = 1.0;
    r.sin2a = 0.0;
    r.cos2b = 1.0;
    r.sin2b = 0.0;
  } else {
    // Along the vertical the meridian planes are fixed by the azimuths alone; seen from a
    // direction travelling up, the first rotation turns the other way.
    r.cos2a = std::cos(2 * phi1);
    r.sin2a = mu1 < 0 ? -std::sin(2 * phi1) : std::sin(2 * phi1);
    r.cos2b = std::cos(2 * phi2);
    r.sin2b = std::sin(2 * phi2);
  }
  return r;
}

Matrix4 mkrot(double c, double s) {
  Matrix4 l;
  l(1, 1) = (1 + c) / 2;
  l(1, 2) = (1 - c) / 2;
  l(1, 3) = s / 2;
  l(1, 4) = 0.0;
  l(2, 1) = (1 - c) / 2;
  l(2, 2) = (1 + c) / 2;
  l(2, 3) = -s / 2;
  l(2, 4) = 0.0;
  l(3, 1) = -s;
  l(3, 2) = s;
  l(3, 3) = c;
  l(3, 4) = 0.0;
  l(4, 1) = 0.0;
  l(4, 2) = 0.0;
  l(4, 3) = 0.0;
  l(4, 4) = 1.0;
  return l;
}

void matmul(const double* a, int n, int m, const double* b, int p, double* c) {
  for (int k = 0; k < p; ++k) {
    for (int i = 0; i < n; ++i) {
      double sum = 0.0;
      for (int j = 0; j < m; ++j) sum += a[i + j * n] * b[j + k * m];
      c[i + k * n] = sum;
    }
  }
}

void paero2(const FArray2<double>& table, double cos_scat, double mu_in, double mu, double phi_rad,
            Matrix4& p, std::ostream& out) {
  const FineIndex fi = fine_index(cos_scat, out);
  const double a1 = interpolate(table, fi, 2);
  const double a2 = interpolate(table, fi, 3);
  const double a3 = interpolate(table, fi, 4);
  const double a4 = interpolate(table, fi, 5);
  const double b1 = interpolate(table, fi, 6);
  const double b2 = interpolate(table, fi, 7);
  // The matrix in the scattering plane, in the basis (I1, I2, I3, I4).
  Matrix4 f;
  f(1, 1) = (a1 + 2 * b1 + a2) / 2;
  f(1, 2) = (a1 - a2) / 2;
  f(2, 1) = (a1 - a2) / 2;
  f(2, 2) = (a1 - 2 * b1 + a2) / 2;
  f(3, 3) = a3;
  f(4, 4) = a4;
  f(3, 4) = b2;
  f(4, 3) = -b2;
  const RotationAngles r = crotang(mu, phi_rad, mu_in, 0.0);
  const Matrix4 la = mkrot(r.cos2a, r.sin2a);
  const Matrix4 lb = mkrot(r.cos2b, r.sin2b);
  Matrix4 lf;
  matmul(la.e.data(), 4, 4, f.e.data(), 4, lf.e.data());
  matmul(lf.e.data(), 4, 4, lb.e.data(), 4, p.e.data());
}

void rayphase(double mu_in, double sin_in, const SlabGeometry& geometry, MatrixSlab slab,
              bool aniso, double gamma, int nstokes) {
  // The Rayleigh matrix weighted by rayleigh_part, plus an unpolarised, isotropic part added
  // to the four elements of I1 and I2 (depolarisation of anisotropic molecules).
  double rayleigh_part = rayleigh_factor;
  double isotropic_part = 0.0;
  if (aniso) {
    rayleigh_part = (1 - gamma) * rayleigh_factor / (1 + 2 * gamma);
    isotropic_part = gamma * rayleigh_factor / (1 + 2 * gamma);
  }
  for (int j = 1; j <= geometry.nmu; ++j) {
    const double mu = geometry.mu(j);
    const double s = geometry.sin_theta(j);
    for (int k = 1; k <= param::mazim; ++k) {
      const double c = geometry.cos_phi(k);
      const double n = geometry.sin_phi(k);
      const double l_dot_l = mu * mu_in * c + s * sin_in;  // as in paero
      Matrix4 p;
      p(1, 1) = l_dot_l * l_dot_l * rayleigh_part + isotropic_part;
      p(2, 1) = mu_in * mu_in * n * n * rayleigh_part + isotropic_part;
      p(3, 1) = -2 * mu_in * l_dot_l * n * rayleigh_part;
      p(1, 2) = mu * mu * n * n * rayleigh_part + isotropic_part;
      p(2, 2) = c * c * rayleigh_part + isotropic_part;
      p(3, 2) = 2 * mu * c * n * rayleigh_part;
      p(1, 3) = mu * l_dot_l * n * rayleigh_part;
      p(2, 3) = -mu_in * c * n * rayleigh_part;
      p(3, 3) = (c * l_dot_l - mu * mu_in * n * n) * rayleigh_part;
      p(4, 4) = (mu * mu_in * n * n + c * l_dot_l) * rayleigh_part;
      if (nstokes == 1) {
        const double p11 = (p(1, 1) + p(2, 1) + p(1, 2) + p(2, 2)) / 2;
        p = Matrix4{};
        p(1, 1) = p11;
      }
      std::copy(p.e.begin(), p.e.end(), slab.matrix(k, j));
    }
  }
}

void aerohump(const ParticlePhase& phase, Matrix4& result, double theta_in_deg, double theta_deg,
              double phi_deg, double dphi_deg, double lower, double upper, bool forward,
              bool backward, bool pair, std::ostream& out) {
  using consts::dtr;
  const double cell_solid_angle =
      (std::cos((theta_deg - lower) * dtr) - std::cos((theta_deg + upper) * dtr)) *
      (dphi_deg * dtr);
  // The messages are fixed text (delomega, domega: the solid angles of the cell, a sub-cell).
  if (cell_solid_angle <= 0) stop_cell(out, "delomega (solid angle) is zero.");

  const AzimuthSamples az = azimuth_samples(phi_deg, dphi_deg, forward, backward);

  // Zenith samples: midpoints of equal sub-intervals, weighted by their d(mu).
  const double h = (lower + upper) / cell_samples;  // zenith width of a sample, degrees
  const double cell_top = theta_deg - lower;
  std::array<double, cell_samples> angle{}, mu{}, s{}, dmu{};
  for (int t = 0; t < cell_samples; ++t) {
    angle[static_cast<std::size_t>(t)] = cell_top + (t + 0.5) * h;
    const double a = angle[static_cast<std::size_t>(t)];
    dmu[static_cast<std::size_t>(t)] = std::cos((a - h / 2) * dtr) - std::cos((a + h / 2) * dtr);
    mu[static_cast<std::size_t>(t)] = std::cos(a * dtr);
    s[static_cast<std::size_t>(t)] = std::sin(a * dtr);
  }
  for (int t = 0; t < cell_samples; ++t) {
    const double w = dmu[static_cast<std::size_t>(t)];
    if (w >= 0) continue;
    const double a = angle[static_cast<std::size_t>(t)];
    fortio::print(out, "hey what is the deal?");
    fortio::print(out, "domega (solid angle) is zero.");
    fortio::print(out, "dmu=", w);
    fortio::print(out, "theta from", a - h / 2, " to", a + h / 2);
    fortio::print(out, "ang1=", (a - h / 2) * dtr, "ang2=", (a + h / 2) * dtr);
    fortio::print(out, std::span<const double>(angle));
    throw Stop("aerohump: negative solid angle of a sub-cell");
  }

  const double mu_in = std::cos(theta_in_deg * dtr);
  const double sin_in = std::sin(theta_in_deg * dtr);
  Matrix4 total;
  switch (phase.type) {
    case dist_henyey_greenstein:
      sum_cell(total, az, mu.data(), s.data(), dmu.data(), mu_in, sin_in,
               [&](Matrix4& p, double cos_scat, double, double, int) {
                 p(1, 1) = phg(cos_scat, phase.g);
               });
      break;
    case dist_nonspherical:
      sum_cell(total, az, mu.data(), s.data(), dmu.data(), mu_in, sin_in,
               [&](Matrix4& p, double cos_scat, double mu_t, double, int a) {
                 paero2(phase.table, cos_scat, mu_in, mu_t, az.phi_rad[static_cast<std::size_t>(a)],
                        p, out);
               });
      // With half the cell sampled the elements that are odd in azimuth would keep the
      // half-cell value; over the whole (mirror-symmetric) cell they average to zero.
      if (pair) {
        for (const auto& ij : odd_elements) total(ij[0], ij[1]) = 0.0;
      }
      break;
    default:
      sum_cell(total, az, mu.data(), s.data(), dmu.data(), mu_in, sin_in,
               [&](Matrix4& p, double cos_scat, double mu_t, double s_t, int a) {
                 paero_point(phase.table, cos_scat, mu_in, sin_in, mu_t, s_t,
                             az.cos_phi[static_cast<std::size_t>(a)],
                             az.sin_phi[static_cast<std::size_t>(a)], pair, p, out);
               });
  }
  for (double& e : total.e) e /= cell_solid_angle;
  result = total;
}

void aerophase(double mu_in, double sin_in, double theta_in_deg, const SlabGeometry& geometry,
               MatrixSlab slab, const ParticlePhase& phase, double dphi_deg, bool avgall,
               int nstokes, std::ostream& out) {
  CellGrid grid;
  if (avgall) cell_grid(grid, geometry, dphi_deg);
  aerophase(mu_in, sin_in, theta_in_deg, geometry, grid, slab, phase, dphi_deg, avgall, nstokes,
            out);
}

void aerophase(double mu_in, double sin_in, double theta_in_deg, const SlabGeometry& geometry,
               const CellGrid& grid, MatrixSlab slab, const ParticlePhase& phase, double dphi_deg,
               bool avgall, int nstokes, std::ostream& out) {
  const int nmu = geometry.nmu;
  const bool hg = phase.type == dist_henyey_greenstein;
  // The sphere tables average every regular cell of a line at once; the cells that hold the
  // exact forward or backward direction, and the other types, one at a time.
  const bool together = avgall && !hg && phase.type != dist_nonspherical;
  InterleavedTable interleaved;
  if (together) interleave(phase.table, interleaved);
  double totals[16][CellGrid::lanes];
  for (int j = 1; j <= nmu; ++j) {
    const double theta = geometry.theta_deg(j);
    const double lower = j == 1 ? geometry.theta_deg(1) : (theta - geometry.theta_deg(j - 1)) / 2;
    const double upper = j == nmu ? 180.0 - theta : (geometry.theta_deg(j + 1) - theta) / 2;
    const CellGrid::Line& line = grid.lines[static_cast<std::size_t>(j - 1)];
    // A degenerate cell or a table overrun takes the single-cell path, which stops the run
    // with its messages at the first cell concerned.
    const bool summed =
        together && !line.degenerate &&
        sum_regular_cells(interleaved, grid, j, std::cos(theta_in_deg * consts::dtr),
                          std::sin(theta_in_deg * consts::dtr), totals);
    for (int k = 1; k <= param::mazim; ++k) {
      const bool forward = k == 1 && std::abs(mu_in - geometry.mu(j)) < same_direction_limit;
      const bool backward =
          k == param::mazim && std::abs(mu_in + geometry.mu(j)) < same_direction_limit;
      const bool pair = forward || backward;
      Matrix4 p;
      if (summed && !pair) {
        for (int e = 0; e < 16; ++e) {
          p.e[static_cast<std::size_t>(e)] = totals[e][k - 1] / line.solid_angle;
        }
      } else if (avgall) {
        aerohump(phase, p, theta_in_deg, theta, (k - 1) * dphi_deg, dphi_deg, lower, upper, forward,
                 backward, pair, out);
      } else {
        // The point matrix at the centre of the cell.
        const double mu = geometry.mu(j), s = geometry.sin_theta(j);
        const double c = geometry.cos_phi(k), n = geometry.sin_phi(k);
        const double cos_scat = mu_in * mu + sin_in * s * c;
        if (hg) {
          p(1, 1) = phg(cos_scat, phase.g);
        } else if (phase.type == dist_nonspherical) {
          paero2(phase.table, cos_scat, mu_in, mu, (k - 1) * dphi_deg * consts::dtr, p, out);
        } else {
          paero(phase.table, cos_scat, mu_in, sin_in, mu, s, c, n, pair, p, out);
        }
      }
      Matrix4 stored;
      if (nstokes == 1) {
        stored(1, 1) = hg ? p(1, 1) : (p(1, 1) + p(2, 1) + p(1, 2) + p(2, 2)) / 2 * phase.w;
      } else if (hg) {
        // The Henyey-Greenstein function does not polarise: half of it for each of the two
        // linear components.
        const double half = p(1, 1) / 2;
        stored(1, 1) = half;
        stored(2, 1) = half;
        stored(1, 2) = half;
        stored(2, 2) = half;
      } else {
        for (int e = 0; e < 16; ++e) {
          stored.e[static_cast<std::size_t>(e)] = p.e[static_cast<std::size_t>(e)] * phase.w;
        }
      }
      std::copy(stored.e.begin(), stored.e.end(), slab.matrix(k, j));
    }
  }
}

}  // namespace kestralund
