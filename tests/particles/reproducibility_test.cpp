// Results that must not depend on the optimisation level: the quantities kept in single
// precision are rounded in every build, and a Mie result and the phase-matrix sums of a small
// distribution reproduce, bit for bit, the values of an unoptimised build. The test programs
// run in optimised builds (Release, and the -O2 sanitizer build), where such a fault shows.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <sstream>

#include "common/single_precision.hpp"
#include "particles/bhmie.hpp"
#include "particles/fdist.hpp"
#include "particles/phasf.hpp"
#include "support/run_dir.hpp"

namespace kestralund {
namespace {

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// The real and imaginary parts of a complex number rounded from adjacent memory at a run-time
// index: the shape in which GCC 12 vectorises the two round trips and, with a plain cast,
// folds the rounding away. Kept out of line so that the loads stay opaque.
[[gnu::noinline]] std::complex<double> rounded_pair(const double* values, int i) {
  return {round_to_single(values[i]), round_to_single(values[i + 1])};
}

TEST(RoundToSingle, PairsFromAdjacentMemory) {
  const double values[] = {1.45, 0.001, 1.33, 1.0E-8, -2.0 / 3.0, 0.1};
  const float expected[] = {1.45f, 0.001f, 1.33f, 1.0E-8f, -2.0f / 3.0f, 0.1f};
  for (int i = 0; i < 6; i += 2) {
    SCOPED_TRACE(i);
    const std::complex<double> m = rounded_pair(values, i);
    EXPECT_EQ(bits(m.real()), bits(static_cast<double>(expected[i])));
    EXPECT_EQ(bits(m.imag()), bits(static_cast<double>(expected[i + 1])));
  }
}

TEST(Bhmie, ReproducesUnoptimisedBuildBitForBit) {
  // Values of a Debug (-O0) build. They depend on the C library's sin, cos and hypot as well:
  // a new C library may move the last bit, and then the values are taken anew from a Debug
  // build (never from the optimised build that fails).
  struct Case {
    double x;
    std::complex<double> m;
    std::uint64_t qext, qsca, qback, s1_re_2, s1_im_2, d2_backward_im;
  };
  const Case cases[] = {
      {5.213,
       {1.55, 0.0},
       0x4008d7081c883a15,
       0x4008d7081dd4ca46,
       0x400764c7dda25360,
       0x403518326ff3ef38,
       0x402127afc0bb678a,
       0x403225018bbb40aa},
      {12.0,
       {1.33, 0.05},
       0x40017c20a28717ba,
       0x3ff1b3e7b46c785d,
       0x3fc1eaced2d5b1a2,
       0x4053ab47a5963093,
       0x40122f730ca6e6b7,
       0xc064ec35d995e852},
  };
  auto work = std::make_unique<BhmieWork>();
  auto result = std::make_unique<MieAmplitudes>();
  std::ostringstream messages;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "x=" << c.x << " m=" << c.m);
    bhmie(c.x, c.m, param::mmie_angle, *work, *result, messages);
    EXPECT_EQ(bits(result->qext), c.qext);
    EXPECT_EQ(bits(result->qsca), c.qsca);
    EXPECT_EQ(bits(result->qback), c.qback);
    EXPECT_EQ(bits(result->s1_re(2)), c.s1_re_2);
    EXPECT_EQ(bits(result->s1_im(2)), c.s1_im_2);
    EXPECT_EQ(bits(result->d2_backward.imag()), c.d2_backward_im);
  }
}

// phasf for a narrow log-normal aerosol (200 radii, size parameters 1.1 to 5.7) at 0.55 um.
struct PhaseSums {
  PhaseSummary summary;
  std::unique_ptr<ParticleWork> work = std::make_unique<ParticleWork>();

  PhaseSums(double refre, double refim) {
    DistributionParams d;
    d.flag = dist_log_normal;
    d.rmin[1] = 0.1;
    d.rmax[1] = 0.5;
    d.lnsigma[1] = std::log(2.0);
    d.rmean[1] = 0.1;
    bool evendx = false;
    std::ostringstream phase, report, out;
    EXPECT_EQ(fdist(*work, 0.55, param::mradius, d, evendx, report, out), 0);
    const testing::RunDirectory dir;
    summary = phasf(*work, 0.55, {0.0, refre, 0.0, 0.0}, {0.0, refim, 0.0, 0.0}, 1.0, phase, report,
                    out, dir.path());
  }
};

TEST(Phasf, RefractiveIndexRoundedToSingleInEveryBuild) {
  // The index is rounded to single precision before use, so 1.45 + 0.001i and its float
  // values give the same sums to the last bit.
  const PhaseSums given(1.45, 0.001);
  const PhaseSums as_float(static_cast<double>(1.45f), static_cast<double>(0.001f));
  EXPECT_EQ(bits(given.summary.cext), bits(as_float.summary.cext));
  EXPECT_EQ(bits(given.summary.csca), bits(as_float.summary.csca));
  int differing = 0;
  for (int l = 0; l <= ParticleWork::last_angle; ++l) {
    differing += bits(given.work->p(l)) != bits(as_float.work->p(l));
    for (int c = 1; c <= 4; ++c)
      differing += bits(given.work->t(l, c)) != bits(as_float.work->t(l, c));
  }
  EXPECT_EQ(differing, 0);

  // And the values of a Debug build (see the note on the C library above).
  EXPECT_EQ(bits(given.summary.cext), 0x3e2a814ed4ac93b1u);
  EXPECT_EQ(bits(given.summary.csca), 0x3e2a5c052e7a2df2u);
  EXPECT_EQ(bits(given.summary.g), 0x3fe78140904e960du);
  EXPECT_EQ(bits(given.work->t(900, 1)), 0x3fe1469e5c1e94f6u);
}

}  // namespace
}  // namespace kestralund
