// The particle matrices into the view direction: their scalar form, and the guards of the bin
// average.
#include "views/view_matrices.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

#include "common/consts.hpp"
#include "common/runparams.hpp"
#include "common/stop.hpp"
#include "solver/synthetic_phase.hpp"
#include "views/view_problem.hpp"

namespace kestralund {
namespace {

using consts::dtr;

// With one Stokes component the particle matrices are formed from the intensity scattered from
// unpolarised light alone, without the rotation into the meridian frames: they must be the
// polarised matrices reduced, (P11 + P12 + P21 + P22)/2, both for the bin averages of the
// multiple scattering and for the point matrix of the single scattering.
TEST(ViewMatrices, ScalarMatricesAreTheReducedPolarisedOnes) {
  testing::ViewProblem p(testing::lines_28, 2, {.rayleigh = 0.1, .aerosol = 0.3}, 35.0, 4);
  std::ofstream(p.dir.path() / "aerosol.phs") << testing::SyntheticParticle().file_text(2);
  p.atm.caerphs = Cparticle{0.9, 0.7, dist_log_normal, "aerosol.phs"};
  p.solve();
  SolverState& st = *p.state;
  const ParticlePhase phase{st.tfine, st.aerosol.norm, st.aerosol.g, st.aerosol.type};
  ViewWork& w = *p.work;
  std::ostringstream out;
  for (const double theta : {20.0, 115.0}) {
    w.geometry.set(theta, 70.0);
    st.nstokes = 4;
    caerovmsmat(st, phase, st.aerosol.omega, st.aer_const, w.geometry, w.samples, w.aer, out);
    st.nstokes = 1;
    caerovmsmat(st, phase, st.aerosol.omega, st.aer_const, w.geometry, w.samples, w.cld, out);
    for (int j = 1; j <= st.nmu; ++j) {
      for (int a = 1; a <= view_azimuths; ++a) {
        const double reduced =
            (w.aer(1, a, j) + w.aer(2, a, j) + w.aer(5, a, j) + w.aer(6, a, j)) / 2;
        EXPECT_NEAR(w.cld(1, a, j), reduced, 1e-13 * reduced) << j << " " << a;
        for (int e = 2; e <= 16; ++e) EXPECT_EQ(w.cld(e, a, j), 0.0);
      }
    }
    const double mu = std::cos(theta * dtr), s = std::sin(theta * dtr);
    const double c = std::cos(70 * dtr), n = std::sin(70 * dtr);
    const Matrix4 polarised = oneaerop(phase, st.mu0, st.sin0, mu, s, c, n, 70 * dtr, 4, 1.0, out);
    const Matrix4 scalar = oneaerop(phase, st.mu0, st.sin0, mu, s, c, n, 70 * dtr, 1, 1.0, out);
    const double reduced =
        (polarised(1, 1) + polarised(1, 2) + polarised(2, 1) + polarised(2, 2)) / 2;
    EXPECT_NEAR(scalar(1, 1), reduced, 1e-13 * reduced);
  }
}

// pavinp's guards: a bin of no solid angle (lines 50, 40, 30: the bin of line 2 runs from 45
// down to 35 degrees), and a bin whose sub-band has a negative d(mu) (lines -30, 10, 20: the bin
// of line 2 runs from -10 to 15 degrees, its first sub-band from -10 to -7.5).
TEST(Pavinp, DegenerateBinsStopTheRun) {
  struct Case {
    std::array<double, 3> theta;
    const char* message;
  };
  const Case cases[] = {
      {{50, 40, 30}, " pavinp. hey what is the deal?\n pavinp. delomega (solid angle) is zero.\n"},
      {{-30, 10, 20},
       " pavinp. hey what is the deal?\n pavinp. domega (solid angle) is zero.\n"
       " pavinp. dmu=  -6.6371083616023618E-003\n"
       " pavinp. theta from  -10.000000000000000       to  -7.5000000000000000     \n"
       " pavinp. c1= -0.17453292519943295      c2= -0.13089969389957470     \n"
       "  -8.7500000000000000       -6.2500000000000000       -3.7500000000000000       "
       "-1.2500000000000000        1.2500000000000000        3.7500000000000000        "
       "6.2500000000000000        8.7500000000000000        11.250000000000000        "
       "13.750000000000000     \n"},
  };
  for (const Case& c : cases) {
    auto st = std::make_unique<SolverState>();
    st->nmu = 3;
    st->ndown = 3;
    st->nstokes = 1;
    for (int j = 1; j <= 3; ++j) {
      st->theta_deg(j) = c.theta[static_cast<std::size_t>(j - 1)];
      st->mu(j) = std::cos(st->theta_deg(j) * dtr);
      st->aer_const(j) = 1.0;
    }
    const ParticlePhase hg{st->tfine, 1.0, 0.5, dist_henyey_greenstein};
    auto geometry = std::make_unique<ViewGeometry>();
    geometry->set(60.0, 10.0);
    auto samples = std::make_unique<BinSamples>();
    auto matrices = std::make_unique<ViewMatrices>();
    std::ostringstream out;
    EXPECT_THROW(caerovmsmat(*st, hg, 1.0, st->aer_const, *geometry, *samples, *matrices, out),
                 Stop);
    EXPECT_EQ(out.str(), c.message);
  }
}

}  // namespace
}  // namespace kestralund
