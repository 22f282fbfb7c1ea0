// View radiances of a homogeneous, conservative Rayleigh layer against published benchmarks, at
// directions between the solver's lines. Each table keeps its source's convention; the mapping
// to the program's Stokes components (I1 parallel, I2 perpendicular to the meridian plane) is
// stated with it. In the convention of the published sign anchor (single_scattering_test.cpp)
// I = I1 + I2, Q = I1 - I2 and U = -I3; azimuths are those of the propagation direction from
// the direction of the solar beam, in both.
//
// The atmosphere is solved on the program's 28 lines with layers of optical depth 0.01 (0.0099
// for Kokhanovsky's), converged to 1e-4 percent without the geometric series. What limits the
// agreement is the solver's own angular discretisation (the view reproduces the solver's field
// along its lines, coincident_test.cpp): a few tenths of a percent, largest for the grazing
// views near the horizon and at the bottom of the thicker layers; finer layers do not reduce
// it (Natraj's table: 3.4e-3, 4.0e-3, 4.2e-3 with 25, 50, 100 layers). Each tolerance is the
// largest deviation measured, with interpms on or off, rounded up; Q and U are measured relative
// to I, as their size is set by I.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/consts.hpp"
#include "views/view_problem.hpp"

namespace kestralund {
namespace {

using consts::dtr;

// One published value: the direction and the Stokes parameters in the source's convention.
struct Row {
  bool top;    // the light leaving the top (upward view at level 1), else reaching the bottom
  double mu;   // |cos| of the view direction
  double phi;  // azimuth of propagation from the solar beam, degrees
  double i, q, u;
};

// An IPRT row: the view zenith angle vza (below 90 at the bottom looking up, above 90 at the top
// looking down; in both cases the program's zenith angle of propagation) and vaa.
struct IprtRow {
  double vza, vaa, i, q, u;
};

std::vector<Row> rows_of(const std::vector<IprtRow>& iprt, double saa) {
  std::vector<Row> rows;
  for (const IprtRow& r : iprt) {
    rows.push_back({r.vza > 90, std::abs(std::cos(r.vza * dtr)), r.vaa - saa, r.i, r.q, r.u});
  }
  return rows;
}

// The program's (I, Q, U) in the convention of the sign anchor, at the level of the row.
struct Measured {
  double i, q, u;
};

Measured measure(testing::ViewProblem& p, const Row& r, bool interpms) {
  const int level = r.top ? 1 : p.state->nlev;
  const double theta = r.mu == 1.0 ? 0.0 : std::acos(r.mu) / dtr;
  const double theta_v = r.top ? 180.0 - theta : theta;
  const ViewWork& w = p.view(level, theta_v, r.phi, view_full, interpms);
  return {w.vout(1, level) + w.vout(2, level), w.vout(1, level) - w.vout(2, level),
          -w.vout(3, level)};
}

// Every row of a table, with interpms on and off: I relative to I within tol_i, Q and U relative
// to I within tol_qu.
template <class Convert>
void compare(testing::ViewProblem& p, const std::vector<Row>& rows, Convert to_source, double tol_i,
             double tol_qu) {
  for (const bool interpms : {true, false}) {
    for (const Row& r : rows) {
      const Measured m = to_source(measure(p, r, interpms));
      SCOPED_TRACE(::testing::Message() << (r.top ? "top" : "bottom") << " mu " << r.mu << " phi "
                                        << r.phi << " interpms " << interpms);
      EXPECT_NEAR(m.i, r.i, tol_i * r.i);
      EXPECT_NEAR(m.q, r.q, tol_qu * r.i);
      EXPECT_NEAR(m.u, r.u, tol_qu * r.i);
    }
  }
}

// Natraj, Li & Yung (2009), ApJ 691, 1909, corrected Coulson-Dave-Sekera tables (files
// CDS/{I,Q,U}_{UP,DN}_TAU_0.5): tau = 0.5, mu0 = 0.2, black surface, no depolarisation, flux pi.
// Their Q = I_r - I_l = -(I1 - I2); their U is the anchor's U. Measured: I within 4.0e-3, Q and
// U within 3.4e-3 of I (the bottom at mu = 0.1 and 0.2, phi = 90).
TEST(ViewPublishedRayleigh, NatrajLiYung2009) {
  const std::vector<Row> rows{
      {true, 0.1, 0, 0.35082997, -0.01524525, 0},
      {true, 0.1, 90, 0.21348201, -0.16821107, 0.06357361},
      {true, 0.1, 180, 0.36354469, -0.02795997, 0},
      {true, 0.2, 0, 0.26939388, -0.00608288, 0},
      {true, 0.2, 90, 0.17169133, -0.13222805, 0.04872177},
      {true, 0.2, 180, 0.28888259, -0.02557158, 0},
      {true, 0.52, 0, 0.13097041, 0.01968930, 0},
      {true, 0.52, 90, 0.09759154, -0.07273772, 0.02406753},
      {true, 0.52, 180, 0.15600064, -0.00534093, 0},
      {true, 0.84, 0, 0.06783499, 0.03668441, 0},
      {true, 0.84, 90, 0.06393739, -0.04623546, 0.01057373},
      {true, 0.84, 180, 0.08559886, 0.01892054, 0},
      {true, 1, 0, 0.05300496, 0.03755859, 0},
      {false, 0.1, 0, 0.13485741, -0.01538451, 0},
      {false, 0.1, 90, 0.08801144, -0.05898050, 0.02077195},
      {false, 0.1, 180, 0.13070302, -0.01123012, 0},
      {false, 0.2, 0, 0.15838610, -0.01767297, 0},
      {false, 0.2, 90, 0.10033646, -0.07022742, 0.02479837},
      {false, 0.2, 180, 0.14846675, -0.00775363, 0},
      {false, 0.52, 0, 0.12178394, -0.00542392, 0},
      {false, 0.52, 90, 0.07796226, -0.05573965, 0.01823144},
      {false, 0.52, 180, 0.10282324, 0.01353678, 0},
      {false, 0.84, 0, 0.07348081, 0.01547851, 0},
      {false, 0.84, 90, 0.05534670, -0.03883915, 0.00889191},
      {false, 0.84, 180, 0.05854240, 0.03041692, 0},
      {false, 1, 0, 0.04682203, 0.03225729, 0},
      {true, 0.4, 0, 0.16889020, 0.01119511, 0},
      {true, 0.4, 60, 0.12752450, -0.06066038, 0.05293867},
      {true, 1, 60, 0.05300496, -0.01877930, 0.03252669},
      {true, 0.92, 60, 0.05643322, -0.01979730, 0.03822653},
  };
  testing::ViewProblem p(testing::lines_28, 50, {.rayleigh = 0.5}, std::acos(0.2) / dtr, 3, 0.0,
                         consts::pi);
  p.solve(1e-4, false);
  compare(
      p, rows,
      [](Measured m) {
        return Measured{m.i, -m.q, m.u};
      },
      5e-3, 5e-3);
}

// Kokhanovsky et al. (2010), JQSRT 111, 1931, Table A1 and the Rayleigh columns of Tables A4/A5:
// tau = 0.3262, theta0 = 60, black surface, no depolarisation. Their reflection and
// transmission functions R = pi I/(mu0 F0), for a flux pi: R = I/mu0; their column "-Q" is
// -Q/mu0 and their U is U/mu0. Measured: I within 2.3e-3, Q and U within 1.6e-3 of I (the
// bottom at 89 degrees, interpms on; 1.3e-3 and 6.8e-4 with interpms off).
TEST(ViewPublishedRayleigh, Kokhanovsky2010) {
  const double mu0 = 0.5;
  const std::vector<Row> rows{
      {true, 1, 0, 0.1433981, 0.07253129, 0},
      {true, 1, 90, 0.1433981, -0.07253129, 0},
      {true, 1, 180, 0.1433981, 0.07253129, 0},
      {true, std::cos(40 * dtr), 0, 0.1560517, 0.1140612, 0},
      {true, std::cos(40 * dtr), 90, 0.1746397, -0.0860573, 0.07322031},
      {true, std::cos(40 * dtr), 180, 0.2682317, 0.00188117, 0},
      {true, std::cos(89 * dtr), 0, 0.8581319, 0.06684238, 0},
      {true, std::cos(89 * dtr), 90, 0.5458706, -0.2592859, 0.3917105},
      {true, std::cos(89 * dtr), 180, 0.8718045, 0.0531698, 0},
      {false, 1, 0, 0.1396923, 0.07040628, 0},
      {false, 1, 90, 0.1396923, -0.07040628, 0},
      {false, 1, 180, 0.1396923, 0.07040628, 0},
      {false, std::cos(40 * dtr), 0, 0.259092, 0.001549839, 0},
      {false, std::cos(40 * dtr), 90, 0.1689676, -0.08295291, 0.07055535},
      {false, std::cos(40 * dtr), 180, 0.1509949, 0.1096469, 0},
      {false, std::cos(89 * dtr), 0, 0.5599639, 0.02324266, 0},
      {false, std::cos(89 * dtr), 90, 0.3617355, -0.1666421, 0.2424255},
      {false, std::cos(89 * dtr), 180, 0.5515021, 0.03170448, 0},
  };
  testing::ViewProblem p(testing::lines_28, 33, {.rayleigh = 0.3262}, 60.0, 3, 0.0, consts::pi);
  p.solve(1e-4, false);
  compare(
      p, rows,
      [&](Measured m) {
        return Measured{m.i / mu0, -m.q / mu0, m.u / mu0};
      },
      3e-3, 2e-3);
}

// IPRT phase A (Emde et al. 2015, JQSRT 164, 8), model PSTAR, cases A1 (tau = 0.5, three suns and
// depolarisation factors rho) and A2 (tau = 0.1, rho = 0.03, a Lambert surface of albedo 0.3
// reflecting inside the iteration). Radiances per unit extraterrestrial irradiance: a solar
// flux of 1. Their Q and U are the anchor's, the relative azimuth is vaa - saa. The program's
// depolarisation input is gamma = rho / (2 - rho) (Hansen & Travis 1974; Chandrasekhar 1950).
// Measured: A1 I within 1.9e-3, Q and U within 7.1e-4 of I; A2, whose upward views carry the
// surface's reflection of the beam and of the diffuse field, I within 5.3e-4, Q and U within
// 3.0e-4 of I.
struct IprtCase {
  double tau, rho, sza, saa;
  int isurf;
  double albedo;
  double tol_i, tol_qu;
  std::vector<IprtRow> rows;
};

TEST(ViewPublishedRayleigh, IprtPhaseA) {
  const std::vector<IprtCase> cases{
      {0.5,
       0.0,
       0.0,
       65.0,
       surface_lambert_two_part,
       0.0,
       2.5e-3,
       1e-3,
       {{0.0, 0.0, 5.829094E-02, 0.000000E+00, 0.000000E+00},
        {0.0, 90.0, 5.829094E-02, 0.000000E+00, 0.000000E+00},
        {20.0, 0.0, 5.794367E-02, -3.124366E-03, 0.000000E+00},
        {20.0, 120.0, 5.794367E-02, -3.124366E-03, 0.000000E+00},
        {20.0, 245.0, 5.794367E-02, -3.124366E-03, 0.000000E+00},
        {60.0, 65.0, 6.200341E-02, -3.019991E-02, 0.000000E+00},
        {60.0, 300.0, 6.200341E-02, -3.019991E-02, 0.000000E+00},
        {180.0, 0.0, 6.004419E-02, 0.000000E+00, 0.000000E+00},
        {160.0, 65.0, 5.978666E-02, -3.236888E-03, 0.000000E+00},
        {160.0, 300.0, 5.978666E-02, -3.236888E-03, 0.000000E+00},
        {120.0, 0.0, 6.551450E-02, -3.225251E-02, 0.000000E+00},
        {120.0, 180.0, 6.551450E-02, -3.225251E-02, 0.000000E+00},
        {120.0, 245.0, 6.551450E-02, -3.225251E-02, 0.000000E+00}}},
      {0.5,
       0.03,
       30.0,
       0.0,
       surface_lambert_two_part,
       0.0,
       2.5e-3,
       1e-3,
       {{0.0, 0.0, 4.944388E-02, -5.539456E-03, 0.000000E+00},
        {0.0, 90.0, 4.944388E-02, 5.539456E-03, 0.000000E+00},
        {20.0, 65.0, 5.300881E-02, 4.945415E-03, 2.677707E-03},
        {20.0, 120.0, 4.650063E-02, -2.391186E-03, 1.127089E-02},
        {20.0, 180.0, 4.345636E-02, -1.413808E-02, 0.000000E+00},
        {20.0, 245.0, 4.700209E-02, -1.061304E-03, -1.103045E-02},
        {20.0, 300.0, 5.360718E-02, 4.715367E-03, -1.827983E-03},
        {60.0, 0.0, 8.061241E-02, -6.163670E-03, 0.000000E+00},
        {60.0, 65.0, 6.691916E-02, -5.522645E-03, 2.277088E-02},
        {60.0, 120.0, 5.409492E-02, -1.959279E-02, 2.873062E-02},
        {60.0, 180.0, 5.179994E-02, -3.497614E-02, 0.000000E+00},
        {60.0, 245.0, 5.474248E-02, -1.769932E-02, -2.945506E-02},
        {60.0, 300.0, 6.850115E-02, -5.186556E-03, -2.117405E-02},
        {180.0, 0.0, 5.113666E-02, -5.758293E-03, 0.000000E+00},
        {180.0, 90.0, 5.113666E-02, 5.758293E-03, 0.000000E+00},
        {160.0, 0.0, 4.500150E-02, -1.472510E-02, 0.000000E+00},
        {160.0, 65.0, 4.868928E-02, -1.105297E-03, 1.148260E-02},
        {160.0, 120.0, 5.556086E-02, 4.903013E-03, 1.893510E-03},
        {160.0, 180.0, 5.978787E-02, 6.127360E-05, 0.000000E+00},
        {160.0, 245.0, 5.493827E-02, 5.143694E-03, -2.778453E-03},
        {160.0, 300.0, 4.816767E-02, -2.490173E-03, -1.173368E-02},
        {120.0, 0.0, 5.504594E-02, -3.779650E-02, 0.000000E+00},
        {120.0, 65.0, 5.819503E-02, -1.917220E-02, 3.171269E-02},
        {120.0, 120.0, 7.300461E-02, -5.707682E-03, 2.277640E-02},
        {120.0, 180.0, 8.605591E-02, -6.786531E-03, 0.000000E+00},
        {120.0, 245.0, 7.130041E-02, -6.066814E-03, -2.449647E-02},
        {120.0, 300.0, 5.749963E-02, -2.121267E-02, -3.093445E-02}}},
      {0.5,
       0.1,
       30.0,
       65.0,
       surface_lambert_two_part,
       0.0,
       2.5e-3,
       1e-3,
       {{0.0, 0.0, 4.830857E-02, 3.088326E-03, 3.680523E-03},
        {0.0, 90.0, 4.830857E-02, -3.088326E-03, -3.680523E-03},
        {20.0, 0.0, 5.165970E-02, 4.290659E-03, -2.244184E-03},
        {20.0, 120.0, 5.266642E-02, 3.783940E-03, 8.589475E-04},
        {20.0, 180.0, 4.651855E-02, -8.504898E-04, 9.488619E-03},
        {20.0, 245.0, 4.349012E-02, -1.214532E-02, 0.000000E+00},
        {20.0, 300.0, 4.568886E-02, -3.193614E-03, -9.745562E-03},
        {60.0, 0.0, 6.688533E-02, -4.511488E-03, -1.944172E-02},
        {60.0, 65.0, 7.866132E-02, -5.162647E-03, 0.000000E+00},
        {60.0, 120.0, 6.959898E-02, -4.073043E-03, 1.663666E-02},
        {60.0, 180.0, 5.646841E-02, -1.492841E-02, 2.523659E-02},
        {60.0, 245.0, 5.401279E-02, -2.981117E-02, 0.000000E+00},
        {60.0, 300.0, 5.546117E-02, -1.821086E-02, -2.374512E-02},
        {180.0, 0.0, 4.996065E-02, 3.213488E-03, -3.829686E-03},
        {180.0, 90.0, 4.996065E-02, -3.213488E-03, 3.829686E-03},
        {160.0, 0.0, 4.818393E-02, -8.881625E-04, -9.889453E-03},
        {160.0, 65.0, 4.503000E-02, -1.266527E-02, 0.000000E+00},
        {160.0, 120.0, 4.731980E-02, -3.331056E-03, 1.015832E-02},
        {160.0, 180.0, 5.353935E-02, 4.467255E-03, 2.332342E-03},
        {160.0, 245.0, 5.770200E-02, 6.726039E-06, 0.000000E+00},
        {160.0, 300.0, 5.458816E-02, 3.937303E-03, -8.881542E-04},
        {120.0, 0.0, 6.002072E-02, -1.622151E-02, -2.723473E-02},
        {120.0, 65.0, 5.738472E-02, -3.229987E-02, 0.000000E+00},
        {120.0, 120.0, 5.893648E-02, -1.976683E-02, 2.562753E-02},
        {120.0, 180.0, 7.125902E-02, -4.983220E-03, 2.096646E-02},
        {120.0, 245.0, 8.397678E-02, -5.707800E-03, 0.000000E+00},
        {120.0, 300.0, 7.418906E-02, -4.514245E-03, -1.793836E-02}}},
      {0.1,
       0.03,
       50.0,
       0.0,
       surface_lambert,
       0.3,
       1e-3,
       5e-4,
       {{0.0, 0.0, 1.139551E-02, -3.200702E-03, 0.000000E+00},
        {0.0, 90.0, 1.139551E-02, 3.200702E-03, 0.000000E+00},
        {30.0, 0.0, 1.618379E-02, -5.414517E-04, 0.000000E+00},
        {30.0, 45.0, 1.491217E-02, 1.854127E-03, -9.088819E-04},
        {30.0, 90.0, 1.249049E-02, 3.099641E-03, 3.206027E-03},
        {30.0, 135.0, 1.098560E-02, -2.072438E-03, 5.442889E-03},
        {30.0, 180.0, 1.063078E-02, -6.094453E-03, 0.000000E+00},
        {60.0, 45.0, 2.441616E-02, 2.718015E-03, 3.475562E-03},
        {60.0, 90.0, 1.887249E-02, 3.263768E-03, 9.221060E-03},
        {60.0, 135.0, 1.789589E-02, -3.802259E-03, 9.564986E-03},
        {60.0, 180.0, 1.882903E-02, -8.958542E-03, 0.000000E+00},
        {80.0, 0.0, 6.213985E-02, -4.826043E-03, 0.000000E+00},
        {80.0, 45.0, 5.375838E-02, 1.432318E-03, 1.528517E-02},
        {80.0, 90.0, 4.356350E-02, 5.877268E-03, 2.521169E-02},
        {80.0, 135.0, 4.756701E-02, -4.759057E-03, 2.036953E-02},
        {80.0, 180.0, 5.338393E-02, -1.358197E-02, 0.000000E+00},
        {180.0, 0.0, 6.426702E-02, -3.208453E-03, 0.000000E+00},
        {180.0, 90.0, 6.426702E-02, 3.208453E-03, 0.000000E+00},
        {150.0, 0.0, 6.268614E-02, -6.112199E-03, 0.000000E+00},
        {150.0, 45.0, 6.304189E-02, -2.078999E-03, 5.457934E-03},
        {150.0, 90.0, 6.455083E-02, 3.107392E-03, 3.214744E-03},
        {150.0, 135.0, 6.697913E-02, 1.858242E-03, -9.116003E-04},
        {150.0, 180.0, 6.825424E-02, -5.440997E-04, 0.000000E+00},
        {120.0, 0.0, 6.667334E-02, -9.009269E-03, 0.000000E+00},
        {120.0, 45.0, 6.573550E-02, -3.828177E-03, 9.610466E-03},
        {120.0, 90.0, 6.671639E-02, 3.271658E-03, 9.264508E-03},
        {120.0, 135.0, 7.228649E-02, 2.722820E-03, 3.491527E-03},
        {120.0, 180.0, 7.593785E-02, 2.552391E-04, 0.000000E+00},
        {100.0, 0.0, 8.640540E-02, -1.384104E-02, 0.000000E+00},
        {100.0, 45.0, 8.050683E-02, -4.895525E-03, 2.064678E-02},
        {100.0, 90.0, 7.644626E-02, 5.887990E-03, 2.555360E-02},
        {100.0, 135.0, 8.678217E-02, 1.379817E-03, 1.549148E-02},
        {100.0, 180.0, 9.528007E-02, -4.966361E-03, 0.000000E+00}}},
  };
  for (const IprtCase& c : cases) {
    testing::ViewProblem p(testing::lines_28, static_cast<int>(std::lround(c.tau / 0.01)),
                           {.rayleigh = c.tau}, c.sza, 3, c.rho / (2 - c.rho), 1.0);
    p.isurf = c.isurf;
    p.refl = c.albedo;
    p.solve(1e-4, false);
    SCOPED_TRACE(::testing::Message() << "tau " << c.tau << " rho " << c.rho << " sza " << c.sza);
    compare(
        p, rows_of(c.rows, c.saa), [](Measured m) { return m; }, c.tol_i, c.tol_qu);
  }
}

}  // namespace
}  // namespace kestralund
