// Size distributions: the three radius grids and the persistence of evendx, the bin limit,
// the densities of each flag with their normalisation, the refused distributions, and the
// report lines.
#include "particles/fdist.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "common/consts.hpp"

namespace kestralund {
namespace {

constexpr double wavelength = 0.55;
const double k = 2.0 * consts::pi / wavelength;

DistributionParams log_normal(double rmin, double rmax, double sigma = 2.0, double rmean = 0.1) {
  DistributionParams d;
  d.flag = dist_log_normal;
  d.rmin[1] = rmin;
  d.rmax[1] = rmax;
  d.lnsigma[1] = std::log(sigma);
  d.rmean[1] = rmean;
  return d;
}

struct Fdist {
  std::unique_ptr<ParticleWork> work = std::make_unique<ParticleWork>();
  std::ostringstream report, out;
  int run(const DistributionParams& d, bool& evendx) {
    report.str("");
    out.str("");
    return fdist(*work, wavelength, param::mradius, d, evendx, report, out);
  }
  // Trapezoid integral of the total density over the grid.
  double integral() const {
    const ParticleWork& w = *work;
    double s = 0.0;
    for (int i = 1; i <= w.nbins; ++i)
      for (int m = 1; m <= w.nmode; ++m)
        s += (w.f(i - 1, m) + w.f(i, m)) / 2.0 * (w.r(i) - w.r(i - 1));
    return s;
  }
  // Size-parameter step between grid points i-1 and i.
  double dx(int i) const { return k * (work->r(i) - work->r(i - 1)); }
};

TEST(Fdist, RadiusGrids) {
  struct Case {
    const char* name;
    bool evendx_in;
    double rmin, rmax;
    int bins;  // expected N, or 0 when it is checked otherwise
    bool evendx_out;
    bool fallback;  // the variable grid would exceed the bin limit
  };
  const Case cases[] = {
      // Delta x = 114: steps of 0.01 from the first multiple of 0.01 above x = 0.114 up to
      // steps of 1 above x = 100.
      {"variable", false, 0.01, 10.0, 0, false, false},
      // Delta x = 4.6 < 20: 200 even size-parameter steps, and even spacing from now on.
      {"narrow", false, 0.1, 0.5, 200, true, false},
      // Even radius spacing: 1 um / 0.02 um = 50 bins, raised to 200.
      {"even radius, 1 um", true, 0.5, 1.5, 200, true, false},
      // 9.99 um / 0.02 um (single precision) + 0.001 = 499.5: 499 bins.
      {"even radius, 10 um", true, 0.01, 10.0, 499, true, false},
      // Delta x = 674 > 500 but xmax = 685: the variable grid, about 860 bins.
      {"large x variable", false, 1.0, 60.0, 0, false, false},
      // xmax = 5712: 5000 even size-parameter steps.
      {"large x even", false, 0.01, 500.0, 5000, true, false},
      // xmax = 3998: estimated at 4387 bins, the variable grid would hold about 5190; the
      // even grid of 5000 bins is used instead and reported.
      {"variable grid beyond the bin limit", false, 0.01, 350.0, 5000, true, true},
  };
  Fdist f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool evendx = c.evendx_in;
    ASSERT_EQ(f.run(log_normal(c.rmin, c.rmax), evendx), 0) << f.out.str();
    const ParticleWork& w = *f.work;
    const int n = w.nbins;
    if (c.bins != 0) {
      EXPECT_EQ(n, c.bins);
    }
    EXPECT_LE(n, param::mradius);
    EXPECT_EQ(evendx, c.evendx_out);
    EXPECT_EQ(w.r(0), c.rmin);
    EXPECT_EQ(w.r(n), c.rmax);
    for (int i = 1; i <= n; ++i) ASSERT_GT(w.r(i), w.r(i - 1)) << i;
    EXPECT_NEAR(f.integral(), 1.0, 1e-13);
    const bool reported = f.out.str().find("would need more than 5000 bins") != std::string::npos;
    EXPECT_EQ(reported, c.fallback);
    EXPECT_EQ(f.report.str().find("would need more than 5000 bins") != std::string::npos,
              c.fallback);
    if (c.evendx_in) {
      EXPECT_NEAR(w.r(2) - w.r(1), (c.rmax - c.rmin) / n, 1e-12);
    } else if (c.evendx_out) {
      // Even in size parameter from the first multiple of the step above xmin.
      const double step = k * (c.rmax - c.rmin) / n;
      EXPECT_NEAR(f.dx(2), step, 1e-9 * step);
      EXPECT_NEAR(f.dx(n - 1), step, 1e-9 * step);
      EXPECT_GT(k * w.r(1), k * c.rmin);
      EXPECT_LE(k * w.r(1), k * c.rmin + step * (1.0 + 1e-9));
    } else {
      // The variable grid ends with steps of 1 in size parameter.
      EXPECT_NEAR(f.dx(n - 1), 1.0, 1e-9);
    }
  }
}

TEST(Fdist, VariableGridStartsAtTheFirstMultipleAboveXmin) {
  // rmin = 0.01 um at 0.55 um: xmin = 0.11424, so the first interior point is x = 0.12 and
  // the steps are 0.01 below x = 10.
  Fdist f;
  bool evendx = false;
  ASSERT_EQ(f.run(log_normal(0.01, 10.0), evendx), 0);
  EXPECT_NEAR(k * f.work->r(1), 0.12, 1e-12);
  EXPECT_NEAR(f.dx(2), 0.01, 1e-12);
  EXPECT_NEAR(f.dx(500), 0.01, 1e-12);
}

TEST(Fdist, PowerLawAndModifiedGamma) {
  Fdist f;
  auto junge = [](double r0) {
    DistributionParams d;
    d.flag = dist_power_law;
    d.rmin[1] = 0.1;
    d.rmax[1] = 1.0;
    d.anu = 3.0;
    d.rmean[1] = r0;
    return d;
  };
  bool evendx = true;
  // r0 <= 0: the law r^-(ANU+1) over the whole range.
  ASSERT_EQ(f.run(junge(0.0), evendx), 0);
  const ParticleWork& w = *f.work;
  EXPECT_NEAR(w.f(0, 1) / w.f(w.nbins, 1), std::pow(10.0, 4.0), 1e-9);
  // r0 inside the range: flat below r0, the law from the first radius not below r0.
  ASSERT_EQ(f.run(junge(0.5), evendx), 0);
  int first = 0;
  while (w.r(first) < 0.5) ++first;
  EXPECT_EQ(w.f(0, 1), w.f(first - 1, 1));
  EXPECT_DOUBLE_EQ(w.f(first, 1), w.f(0, 1) * std::pow(0.5 / w.r(first), 4.0));
  EXPECT_NEAR(f.integral(), 1.0, 1e-13);

  DistributionParams gamma;
  gamma.flag = dist_modified_gamma;
  gamma.rmin[1] = 0.1;
  gamma.rmax[1] = 5.0;
  gamma.a = 2.0;
  gamma.b = 3.0;
  gamma.alpha = 2.0;
  gamma.gamma = 1.0;
  ASSERT_EQ(f.run(gamma, evendx), 0);
  const int i = w.nbins / 3;
  EXPECT_NEAR(w.f(i, 1) / w.f(0, 1),
              std::pow(w.r(i) / w.r(0), 2.0) * std::exp(-3.0 * (w.r(i) - w.r(0))), 1e-12);
}

TEST(Fdist, ModesKeepTheirWeights) {
  // Bi-modal: the grid spans both modes; after normalisation each mode integrates to its share
  // Nc / (Nc1 + Nc2).
  DistributionParams d = log_normal(0.01, 1.0, 1.8, 0.08);
  d.flag = dist_bimodal;
  d.nc[1] = 3.0;
  d.rmin[2] = 0.1;
  d.rmax[2] = 10.0;
  d.lnsigma[2] = std::log(2.2);
  d.rmean[2] = 1.0;
  d.nc[2] = 1.0;
  Fdist f;
  bool evendx = false;
  ASSERT_EQ(f.run(d, evendx), 0);
  const ParticleWork& w = *f.work;
  EXPECT_EQ(w.nmode, 2);
  EXPECT_EQ(w.r(0), 0.01);
  EXPECT_EQ(w.r(w.nbins), 10.0);
  for (int m = 1; m <= 2; ++m) {
    double s = 0.0;
    for (int i = 1; i <= w.nbins; ++i)
      s += (w.f(i - 1, m) + w.f(i, m)) / 2.0 * (w.r(i) - w.r(i - 1));
    EXPECT_NEAR(s, d.nc[m] / 4.0, 1e-13) << m;
  }
  // A mode confined to part of the grid is zero outside its range.
  for (int i = 0; i <= w.nbins; ++i) {
    if (w.r(i) > 1.0) {
      ASSERT_EQ(w.f(i, 1), 0.0) << i;
    }
  }
}

TEST(Fdist, RefusesWhatCannotBeTabulated) {
  struct Case {
    const char* name;
    DistributionParams d;
    const char* message;
  };
  DistributionParams trimodal = log_normal(0.1, 1.0);
  trimodal.flag = dist_trimodal;
  for (int m = 1; m <= 3; ++m) {
    trimodal.lnsigma[m] = std::log(2.0);
    trimodal.rmean[m] = 0.3;
    trimodal.nc[m] = 1.0;
  }
  trimodal.rmin[2] = 0.2;
  trimodal.rmax[2] = 0.5;
  trimodal.rmin[3] = 2.0;  // beyond the grid of mode 1
  trimodal.rmax[3] = 3.0;
  const Case cases[] = {
      {"mode outside the grid", trimodal, "fdist. Mode 3 (radii"},
      {"empty range", log_normal(1.0, 1.0), "must satisfy 0 <= rmin < rmax"},
      {"log-normal from radius 0", log_normal(0.0, 1.0), "fdist. Mode 1 has no finite integral"},
      {"negative radius", log_normal(-0.1, 1.0), "must satisfy 0 <= rmin < rmax"},
      {"SIGMA 1", log_normal(0.1, 1.0, 1.0), "fdist. Mode 1 has no finite integral"},
  };
  Fdist f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool evendx = false;
    EXPECT_EQ(f.run(c.d, evendx), 1);
    EXPECT_NE(f.out.str().find(c.message), std::string::npos) << f.out.str();
    EXPECT_EQ(f.report.str(), "");
  }
}

// A modified gamma (cloud) distribution written from radius 0: the density vanishes there, so
// the grid may start at 0.
TEST(Fdist, ModifiedGammaFromRadiusZero) {
  DistributionParams d;
  d.flag = dist_modified_gamma;
  d.rmin[1] = 0.0;
  d.rmax[1] = 20.0;
  d.a = 2.373;
  d.alpha = 6.0;
  d.b = 1.5;
  d.gamma = 1.0;
  Fdist f;
  bool evendx = false;
  ASSERT_EQ(f.run(d, evendx), 0) << f.out.str();
  EXPECT_EQ(f.work->r(0), 0.0);
  EXPECT_EQ(f.work->f(0, 1), 0.0);
  EXPECT_NEAR(f.integral(), 1.0, 1e-12);
}

TEST(Fdist, ReportLines) {
  Fdist f;
  bool evendx = false;
  ASSERT_EQ(f.run(log_normal(0.01, 10.0), evendx), 0);
  const std::string report = f.report.str();
  const int n = f.work->nbins;
  const std::string head =
      "  input in subroutine fdist\n"
      "  rmin=   1.0000E-02 radmax=  1.0000E+01     dx=  1.0000E+00\n"
      "  number of bins in f(r) is         " +
      std::to_string(n) +
      "\n"
      "  IFLAG=            2\n"
      "  F(R)=LOG NORMAL\n"
      "  SIGMA=   0.69314718055994529       RMEAN=   0.10000000000000001     \n"
      "  NORMALIZED AEROSOL SIZE DISTRIBUTION\n"
      " radius bin  radius      number density\n"
      "    #         (um)          (1/um)\n"
      "      1    1.0000E-02";
  EXPECT_EQ(report.substr(0, head.size()), head);
  EXPECT_NE(report.find("\n   " + std::to_string(n + 1) + "    1.0000E+01"), std::string::npos);
  EXPECT_TRUE(
      report.ends_with("\nbefore normalization integrated size distribution =  1.0000E+00\n"));
  // The moments: M0 is 1 up to the difference of the two quadratures.
  const std::string out = f.out.str();
  EXPECT_TRUE(out.starts_with(" fdist. the mom0 =   0.99999999999999"));
  EXPECT_NE(out.find(" fdist. the effective radius = "), std::string::npos);
  EXPECT_NE(out.find(" fdist. the effective variance = "), std::string::npos);
}

}  // namespace
}  // namespace kestralund
