#include "solver/readin.hpp"

#include <cmath>
#include <vector>

#include "consts.hpp"
#include "fortio/output.hpp"
#include "particles/rdphas.hpp"
#include "stop.hpp"

namespace kestralund {

namespace {

// Azimuth width of a solver cell, degrees.
constexpr double azimuth_step_deg = 30.0;
// Below this total ozone and water-vapour optical depth the report calls the atmosphere free
// of gaseous absorption (1e-5 as a single-precision literal).
constexpr double gas_free_limit = double(1.0e-5f);

constexpr const char* summary_count_layout = "(17x,a29,1x,'--',1x,i3)";
constexpr const char* summary_value_layout = "(12x,a31,1x,'= ',1PE9.3)";
constexpr const char* rule_layout = "(/,/,78('*'))";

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
  vectors.fill(0.0);
  for (int j = 1; j <= st.nmu; ++j) {
    for (int k = 1; k <= param::mazim; ++k) {
      for (int s = 1; s <= st.nstokes; ++s) {
        double v = 0.0;
        for (int t = 1; t <= st.nstokes; ++t) v += slab(s, t, k, j) * st.fsun(t);
        vectors(s, k, j) = constant * omega * v;
      }
    }
  }
}

std::string trimmed(const std::string& name) {
  const auto end = name.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : name.substr(0, end + 1);
}

// The texts of one particle type's part of the report.
struct ParticleTexts {
  const char* used;
  const char* free_first;
  const char* free_second;
  const char* omega_label;
};

constexpr ParticleTexts aerosol_texts{
    "          ***              AEROSOL MODEL USED             ***",
    "             ***  ATMOSPHERE ASSUMED TO BE FREE OF AEROSOLS  ***", "", "OMEGA0"};
constexpr ParticleTexts cloud_texts{
    "             ***               CLOUD MODEL USED              ***",
    "             ***  ATMOSPHERE ASSUMED TO", " BE FREE OF CLOUDS  ***", "OMEGA0c"};

// Reads one particle type's phase description (when present) and reports it.
void particle_model(bool present, Cparticle& record, const std::filesystem::path& file,
                    FArray2<double>& table, ParticleScattering& particle,
                    const ParticleTexts& texts, std::ostream& report, std::ostream& out) {
  particle = ParticleScattering{};
  if (present) {
    fortio::print(report, texts.used);
    PhaseOptics optics;
    if (record.flag == phase_type_henyey_greenstein) {
      optics.omega = record.albedo;
      optics.g = record.asymmetry;
    }
    int flag = record.flag;
    rdphas(file, table, optics, flag, report, out);
    record.flag = flag;
    particle.type = flag;
    particle.omega = optics.omega;
    particle.g = optics.g;
    particle.csca = optics.csca;
    particle.norm = optics.norm;
  } else {
    if (*texts.free_second != '\0') {
      fortio::print(report, texts.free_first, texts.free_second);
    } else {
      fortio::print(report, texts.free_first);
    }
    particle.type = record.flag;
  }
  fortio::write(report, summary_value_layout, texts.omega_label, particle.omega);
  fortio::print(report);
}

void lines_of_sight(SolverState& st, std::span<const double> theta_deg) {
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
    if (st.theta_deg(j) < 90.0) st.ndown = j;
  }
  st.wmu.fill(0.0);
  st.wflx.fill(0.0);
  mucomput(st.wmu, st.wflx, st.ndown, st.theta, st.nmu);
}

void azimuths(SolverState& st) {
  for (int k = 1; k <= param::mazim; ++k) {
    st.phi(k) = (k - 1) * azimuth_step_deg * consts::dtr;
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

void solar_vectors(SolverState& st, const SetupInput& in, std::ostream& out) {
  const SlabGeometry geometry = geometry_of(st);
  const MatrixSlab slab = slab_of(st.solar_slab);
  st.ray_sun_const = 0.0;
  st.aer_sun_const = 0.0;
  st.cld_sun_const = 0.0;
  st.rsolar.fill(0.0);
  st.fsolar.fill(0.0);
  st.csolar.fill(0.0);
  if (in.catmdata.rayleigh == 1) {
    rayphase(st.mu0, st.sin0, geometry, slab, st.aniso, st.gamma, st.nstokes);
    st.ray_sun_const = compc(st.wmu, slab, st.nmu, st.nstokes);
    solar_scattering(st.rsolar, slab, st, st.ray_sun_const, 1.0);
  }
  if (in.catmdata.aerosol == 1) {
    fortio::print(out, "readin. CALCULATE THE Aerosol SOLAR SCATTERING MATRIX");
    aerophase(st.mu0, st.sin0, st.theta0_deg, geometry, slab, phase_of(st.tfine, st.aerosol),
              azimuth_step_deg, st.avgall, st.nstokes, out);
    st.aer_sun_const = compc(st.wmu, slab, st.nmu, st.nstokes);
    solar_scattering(st.fsolar, slab, st, st.aer_sun_const, st.aerosol.omega);
  }
  if (in.catmdata.cloud == 1) {
    fortio::print(out, "readin. CALCULATE THE Cloud SOLAR SCATTERING MATRIX");
    aerophase(st.mu0, st.sin0, st.theta0_deg, geometry, slab, phase_of(st.tfinec, st.cloud),
              azimuth_step_deg, st.avgall, st.nstokes, out);
    st.cld_sun_const = compc(st.wmu, slab, st.nmu, st.nstokes);
    solar_scattering(st.csolar, slab, st, st.cld_sun_const, st.cloud.omega);
  }
}

void multiple_scattering_matrices(SolverState& st, const SetupInput& in, std::ostream& out) {
  st.rmatrx.fill(0.0);
  st.fmatrx.fill(0.0);
  st.cmatrx.fill(0.0);
  st.ray_const.fill(0.0);
  st.aer_const.fill(0.0);
  st.cld_const.fill(0.0);
  if (in.itmax < 1) return;
  if (in.catmdata.rayleigh == 1) {
    fortio::print(out, "readin. CALCULATE THE Rayleigh MULTIPLE SCATTERING MATRIX");
    const SlabGeometry geometry = geometry_of(st);
    for (int jin = 1; jin <= st.nmu; ++jin) {
      const MatrixSlab slab = slab_of(st.rmatrx, jin);
      rayphase(st.mu(jin), st.sin_theta(jin), geometry, slab, st.aniso, st.gamma, st.nstokes);
      st.ray_const(jin) = compc(st.wmu, slab, st.nmu, st.nstokes);
      scale_slab(slab, st.nmu, st.ray_const(jin));
    }
  }
  if (in.catmdata.aerosol == 1) {
    fortio::print(out, "readin. CALCULATE THE Aerosol MULTIPLE ", "SCATTERING MATRIX");
    caeromsmat(st, phase_of(st.tfine, st.aerosol), st.aerosol.omega, st.fmatrx, st.aer_const, out);
  }
  if (in.catmdata.cloud == 1) {
    fortio::print(out, "readin. CALCULATE THE Cloud MULTIPLE SCATTERING MATRIX");
    caeromsmat(st, phase_of(st.tfinec, st.cloud), st.cloud.omega, st.cmatrx, st.cld_const, out);
  }
}

void report_summary(const SolverState& st, const SetupInput& in, std::ostream& report) {
  fortio::write(report, summary_count_layout, "NUMBER OF ANGLES", st.nmu);
  fortio::write(report, summary_count_layout, "NUMBER OF LEVELS", st.nlev);
  fortio::write(report, summary_count_layout, "NUMBER OF LAYERS", st.nlev - 1);
  fortio::write(report, summary_count_layout, "MAX NUMBER OF ITERATIONS", in.itmax);
  fortio::write(report, summary_count_layout, "DELTA PHI INCREMENT (degrees)", 30);
  fortio::write(report, rule_layout);
  fortio::print(report, " OUTPUT FROM FLAT ATMOSPHERE SIMULATION");
  fortio::print(report, " SUMMARY OF ATMOSPHERIC PARAMETERS:");
  fortio::print(report);
  fortio::write(report, "(12x,a31,1x,'= ',f9.5)", "WAVELENGTH (um)", in.wavelength_um);
  const double total = in.tauf + in.tauray + in.tauo3 + in.tauh2o + in.tauc;
  fortio::write(report, summary_value_layout, "TOTAL OPTICAL DEPTH", total);
  fortio::write(report, summary_value_layout, "TOTAL AEROSOL OPTICAL DEPTH", in.tauf);
  fortio::write(report, summary_value_layout, "TOTAL RAYLEIGH OPTICAL DEPTH", in.tauray);
  fortio::write(report, summary_value_layout, "TOTAL OZONE OPTICAL DEPTH", in.tauo3);
  fortio::write(report, summary_value_layout, "TOTAL WATER VAPOR OPTICAL DEPTH", in.tauh2o);
  fortio::write(report, summary_value_layout, "TOTAL CLOUD OPTICAL DEPTH", in.tauc);
  fortio::print(report);
}

void report_tables(const SolverState& st, const SetupInput& in, std::ostream& report) {
  if (in.tauo3 + in.tauh2o < gas_free_limit) {
    fortio::print(report, "      *** ATMOSPHERE ASSUMED TO BE FREE OF GASEOUS ABSORPTION ***");
  }
  fortio::print(report);
  fortio::print(report);

  if (st.aniso) {
    const double king = (6 + 3 * st.rho) / (6 - 7 * st.rho);
    fortio::write(report, "(2x,a27,a31,1PE10.4)", "USING MOLECULAR ANISOTROPIC",
                  " DEPOLARIZATION FACTOR (rho) = ", st.rho);
    fortio::write(report, "(2x,a33,F7.4)", "OR KING CORRECTION FACTOR (Fk) = ", king);
    fortio::print(report);
    fortio::print(report);
  }

  fortio::print(report, "      ------- NORMALIZATION CONSTANTS FOR RAYLEIGH, AEROSOL ------");
  fortio::print(report, "      ---------- AND CLOUD PHASE FUNCTION CALCULATIONS  ----------");
  std::vector<fortio::Item> items;
  items.reserve(static_cast<std::size_t>(5 * st.nmu));
  for (int j = 1; j <= st.nmu; ++j) {
    items.emplace_back(j);
    items.emplace_back(st.theta_deg(j));
    items.emplace_back(st.ray_const(j));
    items.emplace_back(st.aer_const(j));
    items.emplace_back(st.cld_const(j));
  }
  fortio::write(report,
                "(/,6x,'INDEX #',3x,'L.O.S. ANGLE',3x,'RAYLEIGH',"
                "5x,'AEROSOL',7x,'CLOUD',//,"
                "100(8x,i3,7x,f8.4,3f13.7,/))",
                items);
  fortio::write(report, "(4x,'For Sun at',4x,f8.4,3f13.7,/)", st.theta0_deg, st.ray_sun_const,
                st.aer_sun_const, st.cld_sun_const);

  fortio::print(report, "         ----------   HEIGHT LEVELS AND LAYER OPTICAL DEPTHS  ----------");
  const LayerTable& lt = in.layers;
  items.clear();
  items.reserve(static_cast<std::size_t>(8 * (st.nlev - 1)));
  for (int m = 1; m <= st.nlev - 1; ++m) {
    items.emplace_back(m);
    items.emplace_back(lt.zmod(m + 1));
    items.emplace_back(lt.pmod(m));
    items.emplace_back(st.dtau(m));
    items.emplace_back(lt.dtauf(m));
    items.emplace_back(lt.dtauray(m));
    items.emplace_back(lt.dtaugas(m));
    items.emplace_back(lt.dtauc(m));
  }
  fortio::write(report,
                "(/,1x,'LAYER  LAYER BOTTOM',8x,'L A Y E R    ',"
                "'O P T I C A L    D E P T H S',/,3x,'#',4x,'(km)',3x,'(mb)',"
                "5x,'TOTAL',5x,'AEROSOL',4x,'RAYLEIGH',2x,'ABSORPTION',3x,"
                "'CLOUD',/,78('*'),/,100(i5,f8.3,f8.2,5(E11.4),/))",
                items);
  fortio::write(report, rule_layout);

  fortio::print(report, " SOLAR PARAMETERS");
  fortio::print(report);
  fortio::write(report, "(6x,a39,1x,'=',1x,f11.4)", "SOLAR ZENITH ANGLE (degrees)", st.theta0_deg);
  items.clear();
  items.emplace_back("INPUT SOLAR FLUX");
  for (int s = 1; s <= st.nstokes; ++s) items.emplace_back(st.fsun(s));
  fortio::write(report, "(6x,a39,1x,'=',3x,3(f6.4,','),f6.4)", items);
  fortio::print(report);
  if (in.ipseudo == 0) {
    fortio::print(report, "Solar beam attenuated to the zenith as in a flat atmosphere.");
  } else if (in.ipseudo == 1) {
    fortio::print(report, "Solar beam attenuated to the zenith as in a ", "spherical atmosphere.");
  }
  fortio::print(report, "All subsequent pathlengths are for a flat atmosphere.");
  fortio::write(report, rule_layout);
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
    wmu(j) = ca - cb;
    wflx(j) = (ca * ca - cb * cb) / 2;
  }
}

double compc(const LineTable& wmu, MatrixSlab slab, int nmu, int nstokes) {
  auto p = [&](int k, int j) {
    if (nstokes == 1) return slab(1, 1, k, j);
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
  for (int jin = 1; jin <= st.nmu; ++jin) {
    const MatrixSlab slab = slab_of(matrices, jin);
    aerophase(st.mu(jin), st.sin_theta(jin), st.theta_deg(jin), geometry, slab, phase,
              azimuth_step_deg, st.avgall, st.nstokes, out);
    constants(jin) = compc(st.wmu, slab, st.nmu, st.nstokes);
    scale_slab(slab, st.nmu, constants(jin) * omega);
  }
}

void readin(SolverState& st, const SetupInput& in, std::ostream& report, std::ostream& out) {
  const int nlev = in.layers.nz;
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
  st.rho = 2 * in.gamma / (1 + in.gamma);
  for (int s = 1; s <= param::mstokes; ++s) st.fsun(s) = in.fsun[static_cast<std::size_t>(s - 1)];

  report_summary(st, in, report);

  particle_model(in.catmdata.aerosol == 1, in.caerphs, in.phase_dir / trimmed(in.aphasefile),
                 st.tfine, st.aerosol, aerosol_texts, report, out);
  particle_model(in.catmdata.cloud == 1, in.ccldphs, in.phase_dir / trimmed(in.cphasefile),
                 st.tfinec, st.cloud, cloud_texts, report, out);

  lines_of_sight(st, in.theta_deg);
  st.theta0_deg = in.theta0_deg;
  st.mu0 = std::cos(in.theta0_deg * consts::dtr);
  st.sin0 = std::sin(in.theta0_deg * consts::dtr);
  azimuths(st);

  solar_vectors(st, in, out);
  layer_shares(st, in.layers);
  multiple_scattering_matrices(st, in, out);
  report_tables(st, in, report);
}

}  // namespace kestralund
