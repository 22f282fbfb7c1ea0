// Particle optics against closed forms: the phase-matrix sums of spheres much smaller than the
// wavelength against the Rayleigh limit of the Mie series, the single-scattering albedo of
// non-absorbing spheres, the moments of the log-normal and modified-gamma distributions, and
// the files miecalc.dat and phasf.out of a tiny distribution as gfortran writes the closed
// forms with their layouts.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <sstream>
#include <string>

#include "common/consts.hpp"
#include "particles/fdist.hpp"
#include "particles/phasf.hpp"
#include "support/run_dir.hpp"

namespace kestralund {
namespace {

using testing::RunDirectory;
using cx = std::complex<double>;

// A wavelength of 2 pi um: the wavenumber is 1 per um, so a sphere's size parameter is its
// radius in um.
const double unit_wavenumber_wavelength = 2.0 * consts::pi;

// A distribution made by hand: densities f at the radii r (um) with f(r_0) = 0, one mode.
struct Spheres {
  std::unique_ptr<ParticleWork> work = std::make_unique<ParticleWork>();
  RunDirectory dir;
  std::ostringstream phase, report, out;
  Spheres(std::initializer_list<double> r, std::initializer_list<double> f) {
    int i = 0;
    for (double v : r) work->r(i++) = v;
    work->nbins = i - 1;
    work->nmode = 1;
    i = 0;
    for (double v : f) work->f(i++, 1) = v;
  }
  PhaseSummary run(cx m) {
    return phasf(*work, unit_wavenumber_wavelength, {0.0, m.real(), 0.0, 0.0},
                 {0.0, m.imag(), 0.0, 0.0}, 1.0, phase, report, out, dir.path());
  }
};

TEST(PhaseMatrix, SmallSpheresFollowTheRayleighLimit) {
  // One sphere of size parameter x = 0.02 and weight 1. For x -> 0 the Mie coefficients are
  // (C. F. Bohren and D. R. Huffman, Absorption and Scattering of Light by Small Particles,
  // Wiley 1983, eqs. 5.5-5.8)
  //   a1 = -(2i/3) x^3 K, b1 = -(i/45) x^5 (m^2 - 1), a2 = -(i/15) x^5 (m^2 - 1)/(2m^2 + 3),
  // K = (m^2 - 1)/(m^2 + 2), so that D2 = (S1 - mu S2)/(1 - mu^2) = -i x^3 K (the electric
  // dipole) and D1 = (S2 - mu S1)/(1 - mu^2) = -i x^5 Q with Q = (m^2 - 1)(1/30 - 1/(6(2m^2 + 3)))
  // at every angle. Hence T1 = x^10 |Q|^2, T2 = x^6 |K|^2, T3 = x^8 Re(Q K*), T4 = -x^8 Im(Q K*)
  // (+x^8 Im(Q K*) in the rows of 0 and 180 degrees) and P = x^6 |K|^2 (1 + mu^2)/2;
  // Qsca = (8/3) x^4 |K|^2 and Qext = 4 x Im K. Relative corrections are of order x^2: 5e-3.
  const double x = 0.02;
  for (const cx m : {cx(1.5, 0.5), cx(1.33, 0.0)}) {
    SCOPED_TRACE(::testing::Message() << "m=" << m);
    Spheres s({0.01, x}, {0.0, 2.0 / 0.01});
    const PhaseSummary sum = s.run(m);
    const cx mr(double(static_cast<float>(m.real())), double(static_cast<float>(m.imag())));
    const cx m2 = mr * mr;
    const cx k = (m2 - 1.0) / (m2 + 2.0);
    const cx q = (m2 - 1.0) * (1.0 / 30.0 - 1.0 / (6.0 * (2.0 * m2 + 3.0)));
    const double t1 = std::pow(x, 10) * std::norm(q);
    const double t2 = std::pow(x, 6) * std::norm(k);
    const double t3 = std::pow(x, 8) * (q * std::conj(k)).real();
    const double t4 = -std::pow(x, 8) * (q * std::conj(k)).imag();
    const ParticleWork& w = *s.work;
    auto near = [](double got, double want, double scale) {
      return std::abs(got - want) <= 5e-3 * std::abs(scale);
    };
    for (int l : {0, 1, 300, 900, 1250, 1799, 1800}) {
      SCOPED_TRACE(l);
      const double mu = std::cos(l * 0.1 * consts::dtr);
      const bool pole = l == 0 || l == 1800;
      EXPECT_PRED3(near, w.t(l, 1), t1, t1);
      EXPECT_PRED3(near, w.t(l, 2), t2, t2);
      EXPECT_PRED3(near, w.t(l, 3), t3, t3);
      // Without absorption Q K* is real and T4 vanishes: compare on the scale of T3.
      EXPECT_PRED3(near, w.t(l, 4), pole ? -t4 : t4, m.imag() > 0 ? t4 : t3);
      EXPECT_PRED3(near, w.p(l), t2 * (1.0 + mu * mu) / 2.0, t2);
    }
    const double area = consts::pi * x * x * 1e-8;  // cm^2
    EXPECT_NEAR(sum.csca / (8.0 / 3.0 * std::pow(x, 4) * std::norm(k) * area), 1.0, 5e-3);
    if (m.imag() > 0) {
      EXPECT_NEAR(sum.cext / (4.0 * x * k.imag() * area), 1.0, 5e-3);
    }
    // Dipole scattering is symmetric fore and aft.
    EXPECT_NEAR(sum.g, 0.0, 1e-4);
    EXPECT_NEAR(sum.check_sum, 1.0, 1e-4);
  }
}

TEST(PhaseMatrix, AlbedoOfNonAbsorbingSpheresIsOneAtMost) {
  // Without absorption extinction is all scattering; the two sums differ by rounding (bhmie
  // keeps xi in single precision), in either direction. Where scattering comes out larger the
  // albedo is 1 exactly, and it never exceeds 1.
  int capped = 0;
  for (double x = 0.5; x < 12.0; x += 0.37) {
    SCOPED_TRACE(x);
    Spheres s({x / 2, x}, {0.0, 4.0 / x});
    const PhaseSummary sum = s.run({1.33, 0.0});
    EXPECT_NEAR(sum.csca / sum.cext, 1.0, 1e-6);
    if (sum.csca > sum.cext) {
      ++capped;
      EXPECT_EQ(sum.albedo, 1.0);
    } else {
      EXPECT_EQ(sum.albedo, sum.csca / sum.cext);
    }
  }
  EXPECT_GT(capped, 0) << "no sphere of the list scatters more than it extinguishes";
}

TEST(PhaseMatrix, MiecalcAndPhasfOutOfATinyDistribution) {
  // Two spheres, x = 1e-4 and 2e-4 (weights 0.75 and 0.25 by the trapezoid rule), of index
  // 1.5 + 0.5i. The expected files were written by gfortran from the Rayleigh-limit closed forms
  // with the files' layouts: Qext (Bohren and Huffman eq. 5.12), S1 at 0.1 degree = -i x^3 K,
  // and the normalised phase function 3 (1 + cos^2 theta) / (16 pi) of dipole scattering, which
  // does not depend on the sizes. Spheres this small keep the corrections of order x^2 below
  // the last printed digit.
  Spheres s({0.00005, 0.0001, 0.0002}, {0.0, 10000.0, 5000.0});
  s.run({1.5, 0.5});
  EXPECT_EQ(s.dir.read("miecalc.dat"),
            R"(   rad       x       qext     DNc  qext*area*f(i)   cext     s1
  0.000    0.000  9.863E-05 1.000E+04 2.324E-20 0.000E+00 2.466E-13 -3.425E-13
  0.000    0.000  1.973E-04 5.000E+03 6.197E-20 2.324E-20 1.973E-12 -2.740E-12
)");
  EXPECT_EQ(s.dir.read("phasf.out"), R"(    0.00   1.1937E-01
    1.00   1.1935E-01
    2.00   1.1929E-01
    3.00   1.1920E-01
    4.00   1.1908E-01
    5.00   1.1891E-01
    6.00   1.1871E-01
    7.00   1.1848E-01
    8.00   1.1821E-01
    9.00   1.1791E-01
   10.00   1.1757E-01
   11.00   1.1719E-01
   12.00   1.1679E-01
   13.00   1.1635E-01
   14.00   1.1587E-01
   15.00   1.1537E-01
   16.00   1.1483E-01
   17.00   1.1426E-01
   18.00   1.1367E-01
   19.00   1.1304E-01
   20.00   1.1238E-01
   21.00   1.1170E-01
   22.00   1.1099E-01
   23.00   1.1025E-01
   24.00   1.0949E-01
   25.00   1.0871E-01
   26.00   1.0790E-01
   27.00   1.0707E-01
   28.00   1.0621E-01
   29.00   1.0534E-01
   30.00   1.0445E-01
   31.00   1.0353E-01
   32.00   1.0261E-01
   33.00   1.0166E-01
   34.00   1.0070E-01
   35.00   9.9731E-02
   36.00   9.8746E-02
   37.00   9.7750E-02
   38.00   9.6744E-02
   39.00   9.5729E-02
   40.00   9.4707E-02
   41.00   9.3678E-02
   42.00   9.2644E-02
   43.00   9.1606E-02
   44.00   9.0566E-02
   45.00   8.9525E-02
   46.00   8.8483E-02
   47.00   8.7443E-02
   48.00   8.6405E-02
   49.00   8.5372E-02
   50.00   8.4343E-02
   51.00   8.3320E-02
   52.00   8.2305E-02
   53.00   8.1299E-02
   54.00   8.0303E-02
   55.00   7.9318E-02
   56.00   7.8346E-02
   57.00   7.7387E-02
   58.00   7.6443E-02
   59.00   7.5515E-02
   60.00   7.4604E-02
   61.00   7.3711E-02
   62.00   7.2837E-02
   63.00   7.1984E-02
   64.00   7.1152E-02
   65.00   7.0343E-02
   66.00   6.9557E-02
   67.00   6.8795E-02
   68.00   6.8058E-02
   69.00   6.7348E-02
   70.00   6.6665E-02
   71.00   6.6009E-02
   72.00   6.5382E-02
   73.00   6.4785E-02
   74.00   6.4218E-02
   75.00   6.3681E-02
   76.00   6.3176E-02
   77.00   6.2703E-02
   78.00   6.2263E-02
   79.00   6.1856E-02
   80.00   6.1483E-02
   81.00   6.1144E-02
   82.00   6.0839E-02
   83.00   6.0570E-02
   84.00   6.0335E-02
   85.00   6.0136E-02
   86.00   5.9974E-02
   87.00   5.9847E-02
   88.00   5.9756E-02
   89.00   5.9701E-02
   90.00   5.9683E-02
   91.00   5.9701E-02
   92.00   5.9756E-02
   93.00   5.9847E-02
   94.00   5.9974E-02
   95.00   6.0136E-02
   96.00   6.0335E-02
   97.00   6.0570E-02
   98.00   6.0839E-02
   99.00   6.1144E-02
  100.00   6.1483E-02
  101.00   6.1856E-02
  102.00   6.2263E-02
  103.00   6.2703E-02
  104.00   6.3176E-02
  105.00   6.3681E-02
  106.00   6.4218E-02
  107.00   6.4785E-02
  108.00   6.5382E-02
  109.00   6.6009E-02
  110.00   6.6665E-02
  111.00   6.7348E-02
  112.00   6.8058E-02
  113.00   6.8795E-02
  114.00   6.9557E-02
  115.00   7.0343E-02
  116.00   7.1152E-02
  117.00   7.1984E-02
  118.00   7.2837E-02
  119.00   7.3711E-02
  120.00   7.4604E-02
  121.00   7.5515E-02
  122.00   7.6443E-02
  123.00   7.7387E-02
  124.00   7.8346E-02
  125.00   7.9318E-02
  126.00   8.0303E-02
  127.00   8.1299E-02
  128.00   8.2305E-02
  129.00   8.3320E-02
  130.00   8.4343E-02
  131.00   8.5372E-02
  132.00   8.6405E-02
  133.00   8.7443E-02
  134.00   8.8483E-02
  135.00   8.9525E-02
  136.00   9.0566E-02
  137.00   9.1606E-02
  138.00   9.2644E-02
  139.00   9.3678E-02
  140.00   9.4707E-02
  141.00   9.5729E-02
  142.00   9.6744E-02
  143.00   9.7750E-02
  144.00   9.8746E-02
  145.00   9.9731E-02
  146.00   1.0070E-01
  147.00   1.0166E-01
  148.00   1.0261E-01
  149.00   1.0353E-01
  150.00   1.0445E-01
  151.00   1.0534E-01
  152.00   1.0621E-01
  153.00   1.0707E-01
  154.00   1.0790E-01
  155.00   1.0871E-01
  156.00   1.0949E-01
  157.00   1.1025E-01
  158.00   1.1099E-01
  159.00   1.1170E-01
  160.00   1.1238E-01
  161.00   1.1304E-01
  162.00   1.1367E-01
  163.00   1.1426E-01
  164.00   1.1483E-01
  165.00   1.1537E-01
  166.00   1.1587E-01
  167.00   1.1635E-01
  168.00   1.1679E-01
  169.00   1.1719E-01
  170.00   1.1757E-01
  171.00   1.1791E-01
  172.00   1.1821E-01
  173.00   1.1848E-01
  174.00   1.1871E-01
  175.00   1.1891E-01
  176.00   1.1908E-01
  177.00   1.1920E-01
  178.00   1.1929E-01
  179.00   1.1935E-01
  180.00   1.1937E-01
)");
}

// The number that follows `label` on its line of `text`.
double printed(const std::string& text, const std::string& label) {
  const auto at = text.find(label);
  if (at == std::string::npos) return NAN;
  return std::stod(text.substr(at + label.size()));
}

TEST(SizeDistribution, MomentsOfLogNormalAndModifiedGamma) {
  // Closed forms. Log-normal of median Rmean and s = ln SIGMA: <r^k> = Rmean^k exp(k^2 s^2/2),
  // so reff = Rmean exp(5 s^2/2), veff = exp(s^2) - 1, area = pi Rmean^2 exp(2 s^2), volume =
  // (4/3) pi Rmean^3 exp(9 s^2/2). Modified gamma A r^alpha exp(-B r^gamma) with gamma = 1:
  // <r^k> = Gamma(alpha + 1 + k) / (Gamma(alpha + 1) B^k), so reff = (alpha + 3)/B,
  // veff = 1/(alpha + 3), area = pi (alpha + 2)(alpha + 1)/B^2 and volume = (4/3) pi
  // (alpha + 3)(alpha + 2)(alpha + 1)/B^3 (J. E. Hansen and L. D. Travis, Space Sci. Rev. 16,
  // 527 (1974), eqs. 2.53-2.56 and 2.60). Radius ranges that hold the distributions to far in
  // the tails; the trapezoid rule on the variable grid: 1e-3.
  struct Case {
    const char* name;
    DistributionParams d;
    double reff, veff, area, volume;
  };
  DistributionParams log_normal;
  log_normal.flag = dist_log_normal;
  log_normal.rmin[1] = 0.005;
  log_normal.rmax[1] = 5.0;
  const double s = std::log(1.5);
  log_normal.lnsigma[1] = s;
  log_normal.rmean[1] = 0.1;
  DistributionParams gamma;
  gamma.flag = dist_modified_gamma;
  gamma.rmin[1] = 0.001;
  gamma.rmax[1] = 6.0;
  gamma.a = 1.0;
  gamma.b = 10.0;
  gamma.alpha = 3.0;
  gamma.gamma = 1.0;
  const double a = 3.0, b = 10.0;
  const Case cases[] = {
      {"log-normal", log_normal, 0.1 * std::exp(2.5 * s * s), std::exp(s * s) - 1.0,
       consts::pi * 0.01 * std::exp(2 * s * s),
       4.0 / 3.0 * consts::pi * 1e-3 * std::exp(4.5 * s * s)},
      {"modified gamma", gamma, (a + 3) / b, 1.0 / (a + 3),
       consts::pi * (a + 2) * (a + 1) / (b * b),
       4.0 / 3.0 * consts::pi * (a + 3) * (a + 2) * (a + 1) / (b * b * b)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto work = std::make_unique<ParticleWork>();
    std::ostringstream report, out;
    bool evendx = false;
    ASSERT_EQ(fdist(*work, 0.55, param::mradius, c.d, evendx, report, out), 0);
    const std::string text = out.str();
    EXPECT_NEAR(printed(text, "fdist. the effective radius = ") / c.reff, 1.0, 1e-3) << text;
    EXPECT_NEAR(printed(text, "fdist. the effective variance = ") / c.veff, 1.0, 1e-3);
    EXPECT_NEAR(printed(text, "fdist. the avg area = ") / c.area, 1.0, 1e-3);
    EXPECT_NEAR(printed(text, "fdist. the avg vol. = ") / c.volume, 1.0, 1e-3);
    EXPECT_NEAR(printed(text, "fdist. the mom0 = "), 1.0, 1e-3);
  }
}

}  // namespace
}  // namespace kestralund
