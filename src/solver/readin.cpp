/*
 * Prepares the solver state for one solution. readin checks the level and line counts against the
 * array sizes, then sets up the lines of sight and their weights, the azimuths, the cell sample
 * grid and each layer's optical-depth shares. load_particle fills a particle's optics and phase
 * table. scattering_matrices then builds the solar scattering vectors and the per-incoming-line
 * multiple-scattering matrices, each normalised by compc. These matrices are kept across calls
 * while every input recorded in matrices_of still matches.
 */
#include "solver/readin.hpp"

#include <algorithm>
#include <cmath>

#include "common/consts.hpp"
#include "common/stop.hpp"
#include "common/text.hpp"
#include "common/threads.hpp"
#include "fortio/output.hpp"
#include "particles/rdphas.hpp"

namespace kestralund {

namespace {

SlabGeometry geometry_of(const SolverState& st) {
  return SlabGeometry{st.mu, st.sin_theta, st.theta_deg, st.cos_phi, st.sin_phi, st.nmu};
}

void scale_slab(MatrixSlab slab, int nmu, double factor) {
  for (int j = 1; j <= nmu; ++j) {
    for (int k = 1; k <= param::mazim; ++k) {
      double* m = slab.matrix(k, j);
      for (int e = 0; e < 16; ++e) m[e] *= factor;
    }
  }
}

// c * omega * P * fsun for every line and azimuth, leading nstokes components.
void solar_scattering(SolarVectors& vectors, MatrixSlab slab, const SolverState& st,
                      double constant, double omega) {
  // Cleared first, so Stokes components beyond nstokes and lines beyond nmu stay zero.
  vectors.fill(0.0);
  for (int j = 1; j <= st.nmu; ++j) {
    for (int k = 1; k <= param::mazim; ++k) {
      for (int s = 1; s <= st.nstokes; ++s) {
        double v = 0.0;
        // With nstokes 2 and fsun = (F/2, F/2), v = (P(s,1) + P(s,2)) F/2.
        for (int t = 1; t <= st.nstokes; ++t) v += slab(s, t, k, j) * st.fsun(t);
        vectors(s, k, j) = constant * omega * v;
      }
    }
  }
}

void lines_of_sight(SolverState& st, std::span<const double> theta_deg,
                    const ZenithWeights* weights) {
  // Cleared so that lines beyond nmu read as zero.
  st.theta_deg.fill(0.0);
  st.theta.fill(0.0);
  st.mu.fill(0.0);
  st.sin_theta.fill(0.0);
  st.ndown = 0;
  for (int j = 1; j <= st.nmu; ++j) {
    st.theta_deg(j) = theta_deg[static_cast<std::size_t>(j - 1)];
    st.theta(j) = st.theta_deg(j) * consts::dtr;
    st.mu(j) = std::cos(st.theta(j));
    st.sin_theta(j) = std::sin(st.theta(j));
    // ndown ends as the last line below 90 degrees; for angles 0, 30, 60, 120, 150 it is 3.
    if (st.theta_deg(j) < 90.0) st.ndown = j;
  }
  st.wmu.fill(0.0);
  st.wflx.fill(0.0);
  // Weights from the deck when present; otherwise mucomput derives them from the cell boundaries.
  if (weights != nullptr && weights->present) {
    for (int j = 1; j <= st.nmu; ++j) {
      st.wmu(j) = weights->wmu(j);
      st.wflx(j) = weights->wflx(j);
    }
  } else {
    mucomput(st.wmu, st.wflx, st.ndown, st.theta, st.nmu);
  }
}

void azimuths(SolverState& st) {
  for (int k = 1; k <= param::mazim; ++k) {
    // The cosine of a rounded pi/2 is about 6e-17 rather than 0, so the exact values below replace
    // the computed ones.
    st.phi(k) = (k - 1) * consts::azimuth_step_deg * consts::dtr;
    st.cos_phi(k) = std::cos(st.phi(k));
    st.sin_phi(k) = std::sin(st.phi(k));
  }
  // 90 and 180 degrees exactly.
  st.cos_phi(4) = 0.0;
  st.sin_phi(4) = 1.0;
  st.cos_phi(7) = -1.0;
  st.sin_phi(7) = 0.0;
}

void layer_shares(SolverState& st, const LayerTable& lt) {
  st.dtau.fill(0.0);
  st.aerfrac.fill(0.0);
  st.rayfrac.fill(0.0);
  st.cldfrac.fill(0.0);
  for (int m = 1; m <= st.nlev - 1; ++m) {
    // Gas optical depth counts in the total but has no share of its own, so the three shares sum
    // to less than 1 in an absorbing layer.
    st.dtau(m) = lt.dtauf(m) + lt.dtauray(m) + lt.dtaugas(m) + lt.dtauc(m);
    // A layer without optical depth scatters nothing (its shares stay 0 instead of 0/0).
    if (st.dtau(m) == 0.0) continue;
    st.aerfrac(m) = lt.dtauf(m) / st.dtau(m);
    st.rayfrac(m) = lt.dtauray(m) / st.dtau(m);
    st.cldfrac(m) = lt.dtauc(m) / st.dtau(m);
  }
}

ParticlePhase phase_of(const FArray2<double>& table, const ParticleScattering& p) {
  return ParticlePhase{table, p.norm, p.g, p.type};
}

// Each enabled constituent overwrites the one shared solar_slab, so its vector must be taken from
// it before the next constituent's matrix replaces it. Rayleigh scattering uses omega = 1.
void solar_vectors(SolverState& st, const Catmdata& catmdata, std::ostream& out) {
  const SlabGeometry geometry = geometry_of(st);
  const MatrixSlab slab = slab_of(st.solar_slab);
  st.ray_sun_const = 0.0;
  st.aer_sun_const = 0.0;
  st.cld_sun_const = 0.0;
  st.rsolar.fill(0.0);
  st.fsolar.fill(0.0);
  st.csolar.fill(0.0);
  // Only a flag equal to 1 enables a constituent.
  if (catmdata.rayleigh == 1) {
    rayphase(st.mu0, st.sin0, geometry, slab, st.aniso, st.gamma, st.nstokes);
    st.ray_sun_const = compc(st.wmu, slab, st.nmu, st.nstokes);
    solar_scattering(st.rsolar, slab, st, st.ray_sun_const, 1.0);
  }
  if (catmdata.aerosol == 1) {
    fortio::print(out, "readin. CALCULATE THE Aerosol SOLAR SCATTERING MATRIX");
    aerophase(st.mu0, st.sin0, st.theta0_deg, geometry, st.cells, slab,
              phase_of(st.tfine, st.aerosol), consts::azimuth_step_deg, st.avgall, st.nstokes, out);
    st.aer_sun_const = compc(st.wmu, slab, st.nmu, st.nstokes);
    solar_scattering(st.fsolar, slab, st, st.aer_sun_const, st.aerosol.omega);
  }
  if (catmdata.cloud == 1) {
    fortio::print(out, "readin. CALCULATE THE Cloud SOLAR SCATTERING MATRIX");
    aerophase(st.mu0, st.sin0, st.theta0_deg, geometry, st.cells, slab,
              phase_of(st.tfinec, st.cloud), consts::azimuth_step_deg, st.avgall, st.nstokes, out);
    st.cld_sun_const = compc(st.wmu, slab, st.nmu, st.nstokes);
    solar_scattering(st.csolar, slab, st, st.cld_sun_const, st.cloud.omega);
  }
}

// Compared exactly, field by field.
bool same_phase(const ParticleScattering& a, const ParticleScattering& b) {
  return a.type == b.type && a.omega == b.omega && a.g == b.g && a.csca == b.csca &&
         a.norm == b.norm;
}

bool same_table(const FArray2<double>& a, const FArray2<double>& b) {
  return std::equal(a.data(), a.data() + a.size(), b.data());
}

bool same_lines(const LineTable& a, const LineTable& b, int nmu) {
  for (int j = 1; j <= nmu; ++j) {
    if (!(a(j) == b(j))) return false;
  }
  return true;
}

// Whether the matrices held were computed from the values of this solution (every value
// compared exactly; a value that is not a number never matches).
bool holds_matrices_of(const SolverState& st, const Catmdata& catmdata) {
  // Covers everything the matrices are built from. A constituent that is off has its phase and
  // table left out of the comparison.
  const MatrixInputs& m = st.matrices_of;
  return m.valid && m.nmu == st.nmu && m.nstokes == st.nstokes && m.aniso == st.aniso &&
         m.avgall == st.avgall && m.gamma == st.gamma &&
         same_lines(m.theta_deg, st.theta_deg, st.nmu) && same_lines(m.mu, st.mu, st.nmu) &&
         same_lines(m.sin_theta, st.sin_theta, st.nmu) && same_lines(m.wmu, st.wmu, st.nmu) &&
         m.rayleigh == catmdata.rayleigh && m.aerosol == catmdata.aerosol &&
         m.cloud == catmdata.cloud &&
         (catmdata.aerosol != 1 ||
          (same_phase(m.aerosol_phase, st.aerosol) && same_table(m.tfine, st.tfine))) &&
         (catmdata.cloud != 1 ||
          (same_phase(m.cloud_phase, st.cloud) && same_table(m.tfinec, st.tfinec)));
}

// All mlos lines are copied, although only the first nmu are compared. valid is set last.
void record_matrix_inputs(SolverState& st, const Catmdata& catmdata) {
  MatrixInputs& m = st.matrices_of;
  m.nmu = st.nmu;
  m.nstokes = st.nstokes;
  m.aniso = st.aniso;
  m.avgall = st.avgall;
  m.gamma = st.gamma;
  for (int j = 1; j <= param::mlos; ++j) {
    m.theta_deg(j) = st.theta_deg(j);
    m.mu(j) = st.mu(j);
    m.sin_theta(j) = st.sin_theta(j);
    m.wmu(j) = st.wmu(j);
  }
  m.rayleigh = catmdata.rayleigh;
  m.aerosol = catmdata.aerosol;
  m.cloud = catmdata.cloud;
  m.aerosol_phase = st.aerosol;
  m.cloud_phase = st.cloud;
  std::copy(st.tfine.data(), st.tfine.data() + st.tfine.size(), m.tfine.data());
  std::copy(st.tfinec.data(), st.tfinec.data() + st.tfinec.size(), m.tfinec.data());
  m.valid = true;
}

// Uses the cache only when iterations will run and holds_matrices_of agrees. Otherwise valid is
// cleared before anything is recomputed, so an interrupted rebuild never matches later.
void multiple_scattering_matrices(SolverState& st, const Catmdata& catmdata, std::ostream& out) {
  // The matrices of a later sun of the same wavelength are those of the first: kept, with the
  // same progress messages.
  const bool kept = st.itmax >= 1 && holds_matrices_of(st, catmdata);
  if (!kept) {
    st.matrices_of.valid = false;
    // Only the blocks of the outgoing lines of this angle set are cleared: nothing reads the
    // matrices of a line beyond nmu, and the arrays are sized for 32 lines.
    const long used = ScatteringMatrices::stride(4) * st.nmu;
    for (ScatteringMatrices* m : {&st.rmatrx, &st.fmatrx, &st.cmatrx}) {
      std::fill(m->data(), m->data() + used, 0.0);
    }
    st.ray_const.fill(0.0);
    st.aer_const.fill(0.0);
    st.cld_const.fill(0.0);
  }
  // With itmax < 1 the matrices stay zero, matrices_of stays invalid and no progress line is
  // printed.
  if (st.itmax < 1) return;
  if (catmdata.rayleigh == 1) {
    fortio::print(out, "readin. CALCULATE THE Rayleigh MULTIPLE SCATTERING MATRIX");
    const SlabGeometry geometry = geometry_of(st);
    // When the matrices are kept, the loop condition skips the work, but the progress line above
    // is still printed.
    for (int jin = 1; !kept && jin <= st.nmu; ++jin) {
      const MatrixSlab slab = slab_of(st.rmatrx, jin);
      rayphase(st.mu(jin), st.sin_theta(jin), geometry, slab, st.aniso, st.gamma, st.nstokes);
      st.ray_const(jin) = compc(st.wmu, slab, st.nmu, st.nstokes);
      // Rayleigh scattering is conservative, so the slab is scaled by its constant alone, with no
      // omega.
      scale_slab(slab, st.nmu, st.ray_const(jin));
    }
  }
  if (catmdata.aerosol == 1) {
    fortio::print(out, "readin. CALCULATE THE Aerosol MULTIPLE ", "SCATTERING MATRIX");
    if (!kept) {
      caeromsmat(st, phase_of(st.tfine, st.aerosol), st.aerosol.omega, st.fmatrx, st.aer_const,
                 out);
    }
  }
  if (catmdata.cloud == 1) {
    fortio::print(out, "readin. CALCULATE THE Cloud MULTIPLE SCATTERING MATRIX");
    if (!kept) {
      caeromsmat(st, phase_of(st.tfinec, st.cloud), st.cloud.omega, st.cmatrx, st.cld_const, out);
    }
  }
  if (!kept) record_matrix_inputs(st, catmdata);
}

}  // namespace

std::array<double, param::mstokes> solar_vector(double flux, int nstokes) {
  if (nstokes == 1) return {flux, 0.0, 0.0, 0.0};
  return {flux / 2, flux / 2, 0.0, 0.0};
}

void mucomput(LineTable& wmu, LineTable& wflx, int ndown, const LineTable& theta, int nmu) {
  const double horizon = 90.0 * consts::dtr;
  const double nadir = 180.0 * consts::dtr;
  for (int j = 1; j <= nmu; ++j) {
    double a = 0.0;
    if (j == ndown + 1 && j != 1) {
      a = horizon;
    } else if (j != 1) {
      a = (theta(j - 1) + theta(j)) / 2;
    }
    double b = nadir;
    if (j == ndown && j != nmu) {
      b = horizon;
    } else if (j != nmu) {
      b = (theta(j) + theta(j + 1)) / 2;
    }
    const double ca = std::cos(a);
    const double cb = std::cos(b);
    // wmu = cos a - cos b is the cell's width in mu, and wflx = (cos^2 a - cos^2 b) / 2 is the
    // integral of mu over it.
    wmu(j) = ca - cb;
    wflx(j) = (ca * ca - cb * cb) / 2;
  }
}

// Returns the reciprocal of the discrete sphere integral of the intensity response, using line
// weights wmu and azimuth trapezoid weights 1, 2, 2, 2, 2, 2, 1 times pi/6, doubled for the mirror
// half. Scaling a slab by the result makes that integral 1.
double compc(const LineTable& wmu, MatrixSlab slab, int nmu, int nstokes) {
  auto p = [&](int k, int j) {
    if (nstokes == 1) return slab(1, 1, k, j);
    // Averages the top-left 2x2 block, which is the intensity response to light split (1/2, 1/2)
    // between I1 and I2.
    return (slab(1, 1, k, j) + slab(1, 2, k, j) + slab(2, 1, k, j) + slab(2, 2, k, j)) / 2;
  };
  double sum = 0.0;
  for (int j = 1; j <= nmu; ++j) {
    const double inner = p(1, j) + 2 * (p(2, j) + p(3, j) + p(4, j) + p(5, j) + p(6, j)) + p(7, j);
    sum += wmu(j) * consts::pisixth * inner;
  }
  return 1 / sum;
}

void caeromsmat(const SolverState& st, const ParticlePhase& phase, double omega,
                ScatteringMatrices& matrices, LineTable& constants, std::ostream& out) {
  const SlabGeometry geometry = geometry_of(st);
  // Each incoming line fills its own slab and constant: the lines are shared among threads.
  parallel_for(st.nmu, st.threads, out, [&](int index, int, std::ostream& messages) {
    const int jin = index + 1;
    const MatrixSlab slab = slab_of(matrices, jin);
    aerophase(st.mu(jin), st.sin_theta(jin), st.theta_deg(jin), geometry, st.cells, slab, phase,
              consts::azimuth_step_deg, st.avgall, st.nstokes, messages);
    constants(jin) = compc(st.wmu, slab, st.nmu, st.nstokes);
    // Scaling by constant times omega makes the slab integrate to the single-scattering albedo.
    scale_slab(slab, st.nmu, constants(jin) * omega);
  });
}

void readin(SolverState& st, const LayerTable& layers, const SolutionSettings& in,
            std::ostream& out) {
  const int nlev = layers.nz;
  if (nlev > param::mlev) {
    fortio::print(out, "readin. HEY, YOU NEED TO INCREASE THE NUMBER OF LAYERS FROM", param::mlev,
                  " TO", nlev);
    throw Stop("readin: too many levels");
  }
  const int nmu = static_cast<int>(in.theta_deg.size());
  if (nmu > param::mlos) {
    fortio::print(out, "readin. HEY, YOU NEED TO INCREASE THE NUMBER OF ANGLES FROM", param::mlos,
                  " TO", nmu);
    throw Stop("readin: too many lines of sight");
  }
  st.nlev = nlev;
  st.nmu = nmu;
  st.nstokes = in.nstokes;
  st.itmax = in.itmax;
  st.ipseudo = in.ipseudo;
  st.wavelength_um = in.wavelength_um;
  st.gamma = in.gamma;
  // For example, gamma = 0.5 gives rho = 2/3.
  st.rho = 2 * in.gamma / (1 + in.gamma);
  const auto fsun = solar_vector(in.solar_flux, in.nstokes);
  for (int s = 1; s <= param::mstokes; ++s) st.fsun(s) = fsun[static_cast<std::size_t>(s - 1)];

  lines_of_sight(st, in.theta_deg, in.weights);
  st.theta0_deg = in.theta0_deg;
  st.mu0 = std::cos(in.theta0_deg * consts::dtr);
  st.sin0 = std::sin(in.theta0_deg * consts::dtr);
  azimuths(st);
  // Needs the lines of sight and azimuths set above, since geometry_of reads them.
  cell_grid(st.cells, geometry_of(st), consts::azimuth_step_deg);
  layer_shares(st, layers);
}

// The particle is reset first. An absent particle keeps only the deck's type. For
// Henyey-Greenstein the deck's albedo and asymmetry are passed in to rdphas; the remaining optics
// and the flag come back from it.
void load_particle(SolverState& st, Particle which, const Cparticle& record, bool present,
                   const std::filesystem::path& phase_dir, std::ostream& description,
                   std::ostream& out) {
  ParticleScattering& particle = which == Particle::aerosol ? st.aerosol : st.cloud;
  FArray2<double>& table = which == Particle::aerosol ? st.tfine : st.tfinec;
  particle = ParticleScattering{};
  if (!present) {
    particle.type = record.flag;
    return;
  }
  PhaseOptics optics;
  if (record.flag == dist_henyey_greenstein) {
    optics.omega = record.albedo;
    optics.g = record.asymmetry;
  }
  // The file decides the flag (a reused file may hold another distribution than the deck's).
  int flag = record.flag;
  rdphas(phase_dir / trimmed(record.phase_file), table, optics, flag, description, out);
  particle.type = flag;
  particle.omega = optics.omega;
  particle.g = optics.g;
  particle.csca = optics.csca;
  particle.norm = optics.norm;
}

// Both steps read the cell grid, the lines and the phase tables, so readin and load_particle must
// run before this.
void scattering_matrices(SolverState& st, const Catmdata& catmdata, std::ostream& out) {
  solar_vectors(st, catmdata, out);
  multiple_scattering_matrices(st, catmdata, out);
}

}  // namespace kestralund
