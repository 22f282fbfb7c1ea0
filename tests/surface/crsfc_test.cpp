// The surface reflection matrix on the solver's direction grid and in the single-direction form.
#include "surface/crsfc.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "common/consts.hpp"
#include "surface/ocean.hpp"

namespace kestralund {
namespace {

// The solver's default grid: 28 lines of sight, 14 per hemisphere, mirrored about 90 degrees;
// cells between the mid-angles, [a, b] with wmu = cos a - cos b and wflx = (cos^2 a -
// cos^2 b)/2; seven azimuths 0..180 with 30-degree bins (half bins at the ends).
struct SolverGrid {
  static constexpr int nmu = 28, ndown = 14, nphi = 7;
  std::vector<double> theta, wmu, wflx, bounds, phi, phi_bounds;

  SolverGrid() {
    const double half[ndown] = {5,    15,   25,   35,    45,    55,    62.5,
                                67.5, 72.5, 77.5, 81.25, 83.75, 86.25, 88.75};
    theta.resize(nmu);
    for (int j = 0; j < ndown; ++j) {
      theta[j] = half[j];
      theta[nmu - 1 - j] = 180 - half[j];
    }
    bounds.push_back(0);
    for (int j = 1; j < nmu; ++j) bounds.push_back((theta[j - 1] + theta[j]) / 2);
    bounds.push_back(180);
    for (int j = 0; j < nmu; ++j) {
      const double ca = std::cos(bounds[j] * consts::dtr),
                   cb = std::cos(bounds[j + 1] * consts::dtr);
      wmu.push_back(ca - cb);
      wflx.push_back((ca * ca - cb * cb) / 2);
    }
    for (int i = 0; i < nphi; ++i) phi.push_back(30.0 * i);
    phi_bounds = {0, 15, 45, 75, 105, 135, 165, 180};
  }

  CrsfcInput input(int isfc, int nstokes, double theta_in) const {
    CrsfcInput in;
    in.nmu = nmu;
    in.nphi = nphi;
    in.ndown = ndown;
    in.nstokes = nstokes;
    in.isfc = isfc;
    in.theta = theta;
    in.wmu = wmu;
    in.wflx = wflx;
    in.phi = phi;
    in.theta_in = theta_in;
    in.theta_bounds = bounds;
    in.phi_bounds = phi_bounds;
    in.incidence = Incidence::beam;
    return in;
  }

  // Reflected flux of the (1,1) element: sum_j (-wflx_j) (pi/6) [R_1 + 2 (R_2..R_6) + R_7].
  double flux(const FArray<double, 4>& r, int row = 1, int column = 1) const {
    double sum = 0.0;
    for (int j = ndown + 1; j <= nmu; ++j)
      for (int i = 1; i <= nphi; ++i)
        sum +=
            -wflx[j - 1] * consts::pisixth * (i == 1 || i == nphi ? 1 : 2) * r(row, column, i, j);
    return sum;
  }
};

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

FArray<double, 4> block(double fill) {
  FArray<double, 4> r(4, 4, SolverGrid::nphi, 32);
  r.fill(fill);
  return r;
}

// The numbers of a free-format line after its text.
std::vector<double> numbers_after(const std::string& line, const std::string& text) {
  std::istringstream in(line.substr(line.find(text) + text.size()));
  std::vector<double> v;
  for (double x; in >> x;) v.push_back(x);
  return v;
}

TEST(Crsfc, LambertReflectsTheAlbedoExactly) {
  // R = f_in * refl / N on the leading block (halved into the 2x2 block for more than one
  // Stokes component), N chosen so that the discrete reflected flux is f_in * refl.
  const SolverGrid grid;
  IceModel ice;
  const struct {
    int nstokes;
    Incidence incidence;
    double theta_in;
    double f_in;  // cosine of incidence; 0 where nothing is reflected
  } cases[] = {
      {1, Incidence::beam, 30.0, std::cos(30.0 * consts::dtr)},
      {2, Incidence::beam, 62.5, std::cos(62.5 * consts::dtr)},
      {3, Incidence::beam, 10.0, std::cos(10.0 * consts::dtr)},
      {4, Incidence::diffuse, 67.5, grid.wflx[7] / grid.wmu[7]},  // line 8, mean cosine of its bin
      {1, Incidence::beam, 90.0, 0.0},
      {4, Incidence::beam, 120.0, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.theta_in);
    CrsfcInput in = grid.input(1, c.nstokes, c.theta_in);
    in.refl = 0.5;
    in.incidence = c.incidence;
    in.idx = 8;
    FArray<double, 4> r = block(nan);
    std::ostringstream out;
    ASSERT_EQ(crsfc(in, Cocean{}, ice, r, out), 0);
    EXPECT_EQ(out.str(), "");
    EXPECT_FALSE(ice.normalised());

    const double share = c.nstokes == 1 ? 1.0 : 0.5;
    EXPECT_NEAR(grid.flux(r) / share, 0.5 * c.f_in, 1e-15);
    const double value = r(1, 1, 1, SolverGrid::ndown + 1);
    EXPECT_EQ(value == 0.0, c.f_in == 0.0);
    for (int j = SolverGrid::ndown + 1; j <= SolverGrid::nmu; ++j) {
      for (int i = 1; i <= SolverGrid::nphi; ++i) {
        for (int k = 1; k <= c.nstokes; ++k)
          for (int l = 1; l <= c.nstokes; ++l)
            EXPECT_EQ(r(k, l, i, j), k <= 2 && l <= 2 ? value : 0.0);
      }
    }
    // Downward directions are not written.
    EXPECT_TRUE(std::isnan(r(1, 1, 1, SolverGrid::ndown)));
  }

  // The single-direction form normalises with pi.
  CrsfcInput one = grid.input(1, 1, 40.0);
  one.nmu = 1;
  one.nphi = 1;
  one.ndown = 0;
  one.refl = 0.3;
  FArray<double, 4> r = block(nan);
  std::ostringstream out;
  ASSERT_EQ(crsfc(one, Cocean{}, ice, r, out), 0);
  EXPECT_DOUBLE_EQ(r(1, 1, 1, 1), 0.3 * std::cos(40.0 * consts::dtr) / consts::pi);
}

TEST(Crsfc, IceModelConservesTheAlbedoOverTheGrid) {
  // The bin averages of a reflectance of unit albedo reflect, over the whole grid, the albedo
  // times the cosine of incidence. 2e-3: the averages are trapezoidal sums over 10 x 30 points.
  const SolverGrid grid;
  IceModel ice;
  for (double theta_in : {30.0, 75.0}) {
    CrsfcInput in = grid.input(2, 4, theta_in);
    in.refl = 0.8;
    FArray<double, 4> r = block(nan);
    std::ostringstream out;
    ASSERT_EQ(crsfc(in, Cocean{}, ice, r, out), 0);
    EXPECT_NEAR(2 * grid.flux(r) / (0.8 * std::cos(theta_in * consts::dtr)), 1.0, 2e-3);
    for (int j = SolverGrid::ndown + 1; j <= SolverGrid::nmu; ++j) {
      for (int i = 1; i <= SolverGrid::nphi; ++i) {
        EXPECT_GT(r(1, 1, i, j), 0.0);
        EXPECT_EQ(r(2, 2, i, j), r(1, 1, i, j));
        EXPECT_EQ(r(1, 2, i, j), r(1, 1, i, j));
        EXPECT_EQ(r(3, 3, i, j), 0.0);
        EXPECT_EQ(r(4, 1, i, j), 0.0);
      }
    }
  }
}

TEST(Crsfc, IceSingleDirectionAveragesOverTheIncidentBin) {
  // A tiny incident bin around (30.5, 0) viewed from 40 degrees at azimuth 0: the average is
  // the model at the bin's centre, times the albedo and the incident factor, which comes from
  // theta_in (set apart from the bin here to tell the two roles apart). 1e-6: the model's
  // curvature over the bin's width; the bin stays within one degree of the normalisation table.
  IceModel ice;
  const std::vector<double> theta{140.0}, phi{0.0}, wmu{1.0}, wflx{-0.5};
  const std::vector<double> theta_bounds{30.49, 30.51}, phi_bounds{-0.01, 0.01};
  CrsfcInput in;
  in.nmu = 1;
  in.nphi = 1;
  in.ndown = 0;
  in.nstokes = 1;
  in.isfc = 2;
  in.theta = theta;
  in.wmu = wmu;
  in.wflx = wflx;
  in.phi = phi;
  in.theta_in = 60.0;
  in.refl = 0.6;
  in.theta_bounds = theta_bounds;
  in.phi_bounds = phi_bounds;
  FArray<double, 4> r(4, 4, 1, 1);
  std::ostringstream out;
  ASSERT_EQ(crsfc(in, Cocean{}, ice, r, out), 0);
  const double expected = ice.brdfice(30.5f, 40.0f, 0.0f) * std::cos(60.0 * consts::dtr) * 0.6;
  EXPECT_NEAR(r(1, 1, 1, 1) / expected, 1.0, 1e-6);
}

TEST(Crsfc, MirrorReflectsIntoTheSpecularDirectionOnly) {
  // Sun at 35 degrees: the specular line is 145 degrees (line 25) at azimuth 0. The printed
  // sum is that bin's mean cosine times the unpolarized Fresnel reflectance.
  const SolverGrid grid;
  IceModel ice;
  Cocean mirror;
  mirror.index_real = 1.5;
  CrsfcInput in = grid.input(4, 1, 35.0);
  FArray<double, 4> r = block(nan);
  std::ostringstream out;
  ASSERT_EQ(crsfc(in, mirror, ice, r, out), 0);

  const FresnelCoefficients f = frenel(1.5, 0.0, std::cos(35.0 * consts::dtr));
  const double fresnel = (std::norm(f.r1) + std::norm(f.r2)) / 2;
  const int specular = 25;
  const double solid_angle = grid.wmu[specular - 1] * consts::pisixth;
  for (int j = SolverGrid::ndown + 1; j <= SolverGrid::nmu; ++j) {
    for (int i = 1; i <= SolverGrid::nphi; ++i) {
      const bool lit = j == specular && i == 1;
      // One Stokes component: the 2x2 block folded into R(1,1); the others keep the kernel's.
      EXPECT_NEAR(r(1, 1, i, j), lit ? fresnel / solid_angle : 0.0, 1e-12) << i << "," << j;
      EXPECT_EQ(r(1, 2, i, j), 0.0);
      EXPECT_EQ(r(2, 2, i, j), 0.0);
      EXPECT_EQ(r(3, 3, i, j) != 0.0, lit) << i << "," << j;
    }
  }
  const std::string line = out.str();
  ASSERT_EQ(line.rfind(" crsfc. sum= ", 0), 0u) << line;
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  const std::vector<double> v = numbers_after(line, "sum= ");
  ASSERT_EQ(v.size(), 2u);
  const double mean_cosine = -grid.wflx[specular - 1] / grid.wmu[specular - 1];
  EXPECT_NEAR(v[0], mean_cosine * fresnel, 1e-15);
  EXPECT_EQ(v[1], 35.0);
}

TEST(Crsfc, RoughOceanEnergyCheck) {
  // A moderate wind spreads the glint over several bins; the discrete matrix then reflects
  // about cos(theta_in) times the flat surface's Fresnel reflectance (the kernel integrated on
  // a fine grid gives it within 1 percent at 15 degrees and 10 percent at 45). 10 percent: the
  // 30-degree azimuth grid samples the glint coarsely, more so as the sun sinks (the check
  // overshoots by 30 percent at 45 degrees). Polarized matrices keep all 16 elements; the
  // kernel's diagnostic lines precede the sum.
  const SolverGrid grid;
  IceModel ice;
  Cocean ocean;
  ocean.wind_speed = 7.0;
  ocean.wind_azimuth = 0.0;
  ocean.index_real = 1.34;
  for (double theta_in : {15.0, 30.0}) {
    SCOPED_TRACE(theta_in);
    CrsfcInput in = grid.input(3, 4, theta_in);
    FArray<double, 4> r = block(nan);
    std::ostringstream out;
    ASSERT_EQ(crsfc(in, ocean, ice, r, out), 0);
    const std::string text = out.str();
    const std::size_t last = text.rfind(" crsfc. sum= ");
    ASSERT_NE(last, std::string::npos);
    EXPECT_EQ(text.rfind(" scat2vert. ", 0), 0u);
    const double sum = numbers_after(text.substr(last), "sum= ")[0];

    const FresnelCoefficients f = frenel(1.34, 0.0, std::cos(theta_in * consts::dtr));
    const double fresnel = (std::norm(f.r1) + std::norm(f.r2)) / 2;
    const double mu = std::cos(theta_in * consts::dtr);
    EXPECT_LT(sum, 1.0);
    EXPECT_NEAR(sum / (mu * fresnel), 1.0, 0.1) << sum;
    // The sum is the unpolarized flux of the written matrices.
    const double unpolarized =
        (grid.flux(r, 1, 1) + grid.flux(r, 1, 2) + grid.flux(r, 2, 1) + grid.flux(r, 2, 2)) / 2;
    EXPECT_NEAR(sum, unpolarized, 1e-15);
    for (int j = SolverGrid::ndown + 1; j <= SolverGrid::nmu; ++j)
      for (int i = 1; i <= SolverGrid::nphi; ++i) EXPECT_FALSE(std::isnan(r(4, 4, i, j)));
  }
}

TEST(Crsfc, WrongSurfaceTypeIsRefused) {
  const SolverGrid grid;
  IceModel ice;
  for (int isfc : {0, 5, -1}) {
    FArray<double, 4> r = block(7.0);
    std::ostringstream out;
    EXPECT_EQ(crsfc(grid.input(isfc, 4, 30.0), Cocean{}, ice, r, out), 1);
    EXPECT_EQ(out.str(), " crsfc. wrong surface type. must have isfc=0-4\n");
    for (double x : r.flat()) EXPECT_EQ(x, 7.0);
  }
}

}  // namespace
}  // namespace kestralund
