// Mie scattering of one sphere: published values, the small-particle limit, the symmetries of
// the amplitudes and the limit amplitudes, and the work storage (no allocation, no overrun).
#include "particles/bhmie.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <memory>
#include <new>
#include <sstream>

#include "common/consts.hpp"
#include "common/stop.hpp"

namespace {

// Counts the allocations made while `counting` is set. The replacements hold for the whole
// test program; they are kept out of line so that the compiler does not pair an inlined
// free() with the operator new it sees at the call.
bool counting = false;
long allocations = 0;

}  // namespace

[[gnu::noinline]] void* operator new(std::size_t size) {
  if (counting) ++allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size) { return operator new(size); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace kestralund {
namespace {

constexpr int nang = 901;
constexpr int last = 2 * nang - 1;

struct Mie {
  std::unique_ptr<BhmieWork> work = std::make_unique<BhmieWork>();
  std::unique_ptr<MieAmplitudes> result = std::make_unique<MieAmplitudes>();
  std::ostringstream messages;
  const MieAmplitudes& run(double x, std::complex<double> m, int angles = nang) {
    bhmie(x, m, angles, *work, *result, messages);
    return *result;
  }
};

TEST(Bhmie, PublishedEfficiencies) {
  // Compared at the printed digits (half a unit of the last one).
  struct Case {
    const char* source;
    double x;
    std::complex<double> m;
    double qext, qsca, qback, tolerance;
  };
  const Case cases[] = {
      // Bohren and Huffman (1983), Appendix A, sample run of BHMIE: radius 0.525 um, index
      // 1.55 in vacuum, wavelength 0.6328 um (x = 5.213).
      {"Bohren and Huffman",
       2.0 * consts::pi * 0.525 / 0.6328,
       {1.55, 0.0},
       3.10543,
       3.10543,
       2.92534,
       5e-6},
      // W. J. Wiscombe, "Mie scattering calculations", NCAR/TN-140+STR (1979), test case
      // m = 1.5, x = 10 (no back-scattering value used).
      {"Wiscombe", 10.0, {1.5, 0.0}, 2.881999, 2.881999, NAN, 5e-7},
  };
  Mie mie;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const MieAmplitudes& r = mie.run(c.x, c.m);
    EXPECT_NEAR(r.qext, c.qext, c.tolerance);
    EXPECT_NEAR(r.qsca, c.qsca, c.tolerance);
    if (!std::isnan(c.qback)) {
      EXPECT_NEAR(r.qback, c.qback, c.tolerance);
    }
  }
}

TEST(Bhmie, SmallParticleLimit) {
  // Rayleigh limit (Bohren and Huffman, eq. 5.8): Qsca = (8/3) x^4 |(m^2-1)/(m^2+2)|^2, with a
  // relative correction of order x^2 = 1 percent at x = 0.1.
  Mie mie;
  const double x = 0.1;
  const std::complex<double> m(1.5, 0.0);
  const double rayleigh = 8.0 / 3.0 * std::pow(x, 4) * std::norm((m * m - 1.0) / (m * m + 2.0));
  EXPECT_NEAR(mie.run(x, m).qsca / rayleigh, 1.0, 0.02);
}

TEST(Bhmie, SymmetriesAndLimitAmplitudes) {
  struct Case {
    double x;
    std::complex<double> m;
  };
  const Case cases[] = {{0.1, {1.5, 0.0}},
                        {5.213, {1.55, 0.0}},
                        {12.0, {1.33, 0.05}},
                        {80.0, {1.45, 0.001}},
                        {600.0, {1.33, 0.0}}};
  Mie mie;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "x=" << c.x << " m=" << c.m);
    const MieAmplitudes& r = mie.run(c.x, c.m);
    // Forward: pi_n(1) = tau_n(1), so S1 = S2; backward: S1 = -S2 (up to the rounding of
    // the recurrence of pi_n).
    const double scale = std::abs(r.s1(1));
    EXPECT_LT(std::abs(r.s1(1) - r.s2(1)), 1e-12 * scale);
    EXPECT_LT(std::abs(r.s1(last) + r.s2(last)), 1e-12 * scale);
    // Without absorption the extinction is all scattering; the single-precision xi limits the
    // agreement to about seven digits.
    if (c.m.imag() == 0.0) {
      EXPECT_NEAR(r.qext / r.qsca, 1.0, 1e-6);
    } else {
      EXPECT_GT(r.qext, r.qsca);
    }

    // S1 = D2 + mu D1 at mu = 1 and -1.
    EXPECT_LT(std::abs(r.d2_forward + r.d1_forward - r.s1(1)), 1e-9 * scale);
    EXPECT_LT(std::abs(r.d2_backward - r.d1_backward - r.s1(last)), 1e-9 * scale);
    // The limits continue the interior values D1 = (S2 - mu S1)/(1 - mu^2) at 0.1 degree
    // from each pole: they differ by O((theta x)^2) relative to |S| there, which is small
    // for the smaller spheres (the interior form also loses 1e-16/theta^2 = 3e-11 relative
    // to |S| by cancellation).
    const double theta_x = 0.1 * consts::dtr * c.x;
    if (theta_x > 0.05) continue;
    const double mu = std::cos(0.1 * consts::dtr);
    const auto d1 = [&](int j, double u) { return (r.s2(j) - u * r.s1(j)) / (1.0 - u * u); };
    const auto d2 = [&](int j, double u) { return (r.s1(j) - u * r.s2(j)) / (1.0 - u * u); };
    const double tol = (theta_x * theta_x + 1e-8) * scale;
    EXPECT_LT(std::abs(d1(2, mu) - r.d1_forward), tol);
    EXPECT_LT(std::abs(d2(2, mu) - r.d2_forward), tol);
    EXPECT_LT(std::abs(d1(last - 1, -mu) - r.d1_backward), tol);
    EXPECT_LT(std::abs(d2(last - 1, -mu) - r.d2_backward), tol);
  }
}

TEST(Bhmie, DoesNotAllocate) {
  Mie mie;
  mie.run(50.0, {1.45, 0.001});  // first call builds the angle table
  allocations = 0;
  counting = true;
  mie.run(120.0, {1.33, 0.01});
  counting = false;
  EXPECT_EQ(allocations, 0);
}

TEST(Bhmie, RefusesSeriesLongerThanItsTable) {
  // The logarithmic-derivative table holds 3000 terms; |m x| + 15 beyond that is refused
  // instead of overrunning it.
  Mie mie;
  EXPECT_LE(mie_terms(2900.0, {1.0, 0.0}), 3000);
  EXPECT_GT(mie_terms(2900.0, {1.5, 0.0}), 3000);
  EXPECT_NO_THROW(mie.run(2900.0, {1.0, 0.0}));
  EXPECT_THROW(mie.run(2900.0, {1.5, 0.0}), Stop);
}

TEST(Bhmie, RefusalsAreReportedOnTheCallersStream) {
  // Each refusal prints its message on the stream it is given, nothing on standard output.
  struct Case {
    double x;
    int angles;
    const char* message;
  };
  const Case cases[] = {
      {2900.0, nang,
       " bhmie. The size parameter 2.9000E+03 with the refractive index ( 1.5000E+00, "
       "0.0000E+00) needs  4365 terms of the logarithmic derivative; at most 3000 are "
       "available. Will stop now.\n"},
      {1.0, nang + 1, " will need to increase the number of ng to         902  in BHMIE.\n"},
      {1.0, 1, " bhmie. At least 2 angles from 0 to 90 degrees are needed; found           1\n"},
      {1.0, 0, " bhmie. At least 2 angles from 0 to 90 degrees are needed; found           0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angles);
    Mie mie;
    ::testing::internal::CaptureStdout();
    EXPECT_THROW(mie.run(c.x, {1.5, 0.0}, c.angles), Stop);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(mie.messages.str(), c.message);
  }
}

TEST(Bhmie, SizeParametersBeyondAnyCountOfTerms) {
  // Size parameters whose term count exceeds the range of a long (radii of 1e20 um and more
  // at visible wavelengths) or is not a number count as more terms than any table holds,
  // rather than wrapping to a negative count that passes the check.
  const double too_large[] = {1.0E20, 1.0E300, INFINITY, NAN};
  Mie mie;
  for (double x : too_large) {
    SCOPED_TRACE(x);
    EXPECT_GT(mie_terms(x, {1.33, 0.0}), param::mmie_terms);
    EXPECT_GT(mie_series_terms(x), param::mmie_terms);
    EXPECT_THROW(mie.run(x, {1.33, 0.0}), Stop);
  }
  // Below the bound the counts are the integer parts.
  EXPECT_EQ(mie_series_terms(1000.0), 1041);
  EXPECT_EQ(mie_terms(1000.0, {1.5, 0.0}), 1515);
}

}  // namespace
}  // namespace kestralund
