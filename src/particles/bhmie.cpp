#include "particles/bhmie.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "common/consts.hpp"
#include "common/single_precision.hpp"
#include "common/stop.hpp"
#include "fortio/output.hpp"

namespace kestralund {

namespace {

// Complex numbers with a fixed arithmetic: products by the textbook formula, quotients by
// Smith's method (R. L. Smith, "Algorithm 116: Complex division", Comm. ACM 5, 435, 1962),
// the branch on |Re b| < |Im b|. std::complex would call the C99 library routines for products
// and quotients (with their recovery of infinities), which round differently in places and
// keep the loops from vectorising.
struct Cx {
  double re;
  double im;
};

inline Cx operator+(Cx a, Cx b) { return {a.re + b.re, a.im + b.im}; }
inline Cx operator-(Cx a, Cx b) { return {a.re - b.re, a.im - b.im}; }
inline Cx operator*(Cx a, Cx b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
inline Cx operator*(Cx a, double s) { return {a.re * s, a.im * s}; }
inline Cx operator/(Cx a, Cx b) {
  if (std::fabs(b.re) < std::fabs(b.im)) {
    const double ratio = b.re / b.im;
    const double div = b.re * ratio + b.im;
    return {(a.re * ratio + a.im) / div, (a.im * ratio - a.re) / div};
  }
  const double ratio = b.im / b.re;
  const double div = b.im * ratio + b.re;
  return {(a.im * ratio + a.re) / div, (a.im - a.re * ratio) / div};
}
// A real divided by a complex: the real converted to a complex with imaginary part 0.
inline Cx operator/(double a, Cx b) { return Cx{a, 0.0} / b; }

// The Riccati-Bessel combination xi = psi - i chi is kept in single precision.
inline Cx single_xi(double psi, double chi) {
  return {round_to_single(psi), round_to_single(-chi)};
}

inline double modulus(Cx a) { return std::hypot(a.re, a.im); }

// The empirical number of terms of the series: x + 4 x^0.3333 + 2 (Bohren and Huffman use
// the exponent 0.3333, not 1/3).
inline double series_end(double x) { return x + 4.0 * std::pow(x, 0.3333) + 2.0; }

// Term counts are converted to long only below this bound (far beyond any table).
constexpr double max_counted_terms = 1.0E15;

// Adds term n of the series to the amplitudes of the angles j = 0 ... nang-1 of the forward
// quadrant and, by the parity of pi_n and tau_n (pi_n(-mu) = (-1)^(n-1) pi_n(mu),
// tau_n(-mu) = (-1)^n tau_n(mu)), of their mirror angles (back_*), and advances pi_n to
// pi_{n+1}. The mirror sums fn (a pi p + b tau t) with t = -p are formed as
// (p fn)(a pi - b tau): multiplying by p = +-1 is exact, so every element rounds as in the
// first form. The angles are independent and the arrays distinct, so the loop vectorises.
void add_term(int nang, double en, double fn, double fp, Cx an, Cx bn, const double* __restrict mu,
              double* __restrict pi0, double* __restrict pi1, double* __restrict s1r,
              double* __restrict s1i, double* __restrict s2r, double* __restrict s2i,
              double* __restrict back_s1r, double* __restrict back_s1i, double* __restrict back_s2r,
              double* __restrict back_s2i) {
  const double en1 = en + 1.0;
  const double c_next = (2.0 * en + 1.0) / en;
  for (int j = 0; j < nang; ++j) {
    const double pi = pi1[j];
    const double tau = en * mu[j] * pi - en1 * pi0[j];
    const double apr = an.re * pi, api = an.im * pi;
    const double btr = bn.re * tau, bti = bn.im * tau;
    const double atr = an.re * tau, ati = an.im * tau;
    const double bpr = bn.re * pi, bpi = bn.im * pi;
    s1r[j] += fn * (apr + btr);  // S1 += fn (a pi + b tau)
    s1i[j] += fn * (api + bti);
    s2r[j] += fn * (atr + bpr);  // S2 += fn (a tau + b pi)
    s2i[j] += fn * (ati + bpi);
    back_s1r[j] += fp * (apr - btr);
    back_s1i[j] += fp * (api - bti);
    back_s2r[j] += fp * (bpr - atr);
    back_s2i[j] += fp * (bpi - ati);
    pi1[j] = c_next * mu[j] * pi - en1 * pi0[j] / en;
    pi0[j] = pi;
  }
}

}  // namespace

long mie_series_terms(double x) {
  const double xstop = series_end(x);
  if (!(xstop < max_counted_terms)) return std::numeric_limits<long>::max();
  return static_cast<long>(xstop);
}

long mie_terms(double x, std::complex<double> m) {
  const double xstop = series_end(x);
  const double ymod = std::hypot(m.real() * x, m.imag() * x);
  const double largest = std::max(xstop, ymod);
  // A size parameter beyond any table (or one that is not a number) has no whole number of
  // terms: the most there are, so that every caller refuses it.
  if (!(largest < max_counted_terms)) return std::numeric_limits<long>::max();
  return static_cast<long>(largest) + 15;
}

void bhmie(double x, std::complex<double> m, int nang, BhmieWork& work, MieAmplitudes& result,
           std::ostream& out) {
  if (nang > param::mmie_angle) {
    // A fixed message; ng is the number of angles from 0 to 90 degrees.
    fortio::print(out, "will need to increase the number of ng to", nang, " in BHMIE.");
    throw Stop("bhmie: too many angles");
  }
  if (nang < 2) {  // no angle step: the cosines and the 180-degree row would not exist
    fortio::print(out, "bhmie. At least 2 angles from 0 to 90 degrees are needed; found", nang);
    throw Stop("bhmie: too few angles");
  }
  const Cx refrel{m.real(), m.imag()};
  const Cx y = refrel * x;
  // Terms of the logarithmic derivative (NMX of Bohren and Huffman) and, below, of the series
  // (NSTOP).
  const long derivative_terms = mie_terms(x, m);
  if (derivative_terms > param::mmie_terms) {
    fortio::write(out,
                  "(' bhmie. The size parameter',1PE11.4,' with the refractive index (',"
                  "1PE11.4,',',1PE11.4,') needs',i6,' terms of the logarithmic derivative; ',"
                  "'at most',i5,' are available. Will stop now.')",
                  x, m.real(), m.imag(), derivative_terms, param::mmie_terms);
    throw Stop("bhmie: size parameter too large");
  }
  const long series_terms = mie_series_terms(x);

  // Cosines of the angles from 0 to 90 degrees (the same for every call with this nang).
  double* const mu = work.mu.data();
  if (work.mu_nang != nang) {
    const double dang = consts::pi / (2.0 * static_cast<double>(static_cast<float>(nang - 1)));
    for (int j = 0; j < nang; ++j) {
      const double theta = static_cast<double>(static_cast<float>(j)) * dang;
      mu[j] = std::cos(theta);
    }
    work.mu_nang = nang;
  }

  // Logarithmic derivative D_n(m x) by downward recurrence.
  FArray1<double>& d_re = work.d_re;
  FArray1<double>& d_im = work.d_im;
  d_re(derivative_terms) = 0.0;
  d_im(derivative_terms) = 0.0;
  for (long n = derivative_terms; n >= 2; --n) {
    const double en = static_cast<double>(n);
    const Cx ratio = en / y;
    const Cx d = ratio - 1.0 / (Cx{d_re(n), d_im(n)} + ratio);
    d_re(n - 1) = d.re;
    d_im(n - 1) = d.im;
  }

  // Riccati-Bessel functions psi_n(x) = x j_n(x), chi_n(x) = -x y_n(x).
  double psi0 = std::cos(x);  // psi_{n-2}
  double psi1 = std::sin(x);  // psi_{n-1}
  double chi0 = -std::sin(x);
  double chi1 = std::cos(x);
  Cx xi1 = single_xi(psi1, chi1);  // xi_{n-1}

  // Running sums: the forward quadrant j = 1 ... nang straight in the output, the mirror angles
  // 2*nang - j in the work arrays (reversed into place at the end).
  double* const pi0 = work.pi0.data();  // pi_{n-1}(mu_j)
  double* const pi1 = work.pi1.data();  // pi_n(mu_j)
  double* const s1r = result.s1_re.data();
  double* const s1i = result.s1_im.data();
  double* const s2r = result.s2_re.data();
  double* const s2i = result.s2_im.data();
  double* const b1r = work.back_s1_re.data();
  double* const b1i = work.back_s1_im.data();
  double* const b2r = work.back_s2_re.data();
  double* const b2i = work.back_s2_im.data();
  std::fill_n(pi0, nang, 0.0);
  std::fill_n(pi1, nang, 1.0);
  for (double* a : {s1r, s1i, s2r, s2i, b1r, b1i, b2r, b2i}) std::fill_n(a, nang, 0.0);

  Cx d1_fwd{0.0, 0.0}, d1_bwd{0.0, 0.0}, d2_fwd{0.0, 0.0}, d2_bwd{0.0, 0.0};
  double qsca = 0.0;
  double p = -1.0;  // (-1)^(n-1)
  for (long n = 1; n <= series_terms; ++n) {
    const double en = static_cast<double>(n);
    const double fn = (2.0 * en + 1.0) / (en * (en + 1.0));
    const double psi = (2.0 * en - 1.0) * psi1 / x - psi0;
    const double chi = (2.0 * en - 1.0) * chi1 / x - chi0;
    const Cx xi = single_xi(psi, chi);

    // Mie coefficients a_n and b_n.
    const Cx dn{d_re(n), d_im(n)};
    Cx ta = dn / refrel;
    ta.re += en / x;
    const Cx an = Cx{ta.re * psi - psi1, ta.im * psi} / (ta * xi - xi1);
    Cx tb = refrel * dn;
    tb.re += en / x;
    const Cx bn = Cx{tb.re * psi - psi1, tb.im * psi} / (tb * xi - xi1);
    const double abs_an = modulus(an);
    const double abs_bn = modulus(bn);
    qsca += (2.0 * en + 1.0) * (abs_an * abs_an + abs_bn * abs_bn);

    // Amplitudes at every angle.
    p = -p;
    const double fp = p * fn;
    add_term(nang, en, fn, fp, an, bn, mu, pi0, pi1, s1r, s1i, s2r, s2i, b1r, b1i, b2r, b2i);

    // Limit amplitudes: D1 = sum fn [b (pi + mu pi') - a pi'], D2 = sum fn [a (pi + mu pi')
    // - b pi'], with pi_n(1) = n(n+1)/2 and pi_n'(1) = (n-1)n(n+1)(n+2)/8; at mu = -1,
    // pi + mu pi' = p (pi_n(1) + pi_n'(1)) and pi' = -p pi_n'(1).
    const double pin = en * (en + 1.0) / 2.0;
    const double dpin = (en - 1.0) * en * (en + 1.0) * (en + 2.0) / 8.0;
    const double sum = pin + dpin;
    d1_fwd = d1_fwd + (bn * sum - an * dpin) * fn;
    d2_fwd = d2_fwd + (an * sum - bn * dpin) * fn;
    d1_bwd = d1_bwd + (bn * sum + an * dpin) * fp;
    d2_bwd = d2_bwd + (an * sum + bn * dpin) * fp;

    psi0 = psi1;
    psi1 = psi;
    chi0 = chi1;
    chi1 = chi;
    xi1 = single_xi(psi1, chi1);
  }

  // The mirror quadrant into angles nang + 1 ... 2*nang - 1.
  const int last = 2 * nang - 1;
  for (int j = 1; j < nang; ++j) {
    const int jj = 2 * nang - j;  // the mirror of angle j
    result.s1_re(jj) = work.back_s1_re(j);
    result.s1_im(jj) = work.back_s1_im(j);
    result.s2_re(jj) = work.back_s2_re(j);
    result.s2_im(jj) = work.back_s2_im(j);
  }

  result.d1_forward = {d1_fwd.re, d1_fwd.im};
  result.d2_forward = {d2_fwd.re, d2_fwd.im};
  result.d1_backward = {d1_bwd.re, d1_bwd.im};
  result.d2_backward = {d2_bwd.re, d2_bwd.im};
  const double x2 = x * x;
  result.qsca = (2.0 / x2) * qsca;
  result.qext = (4.0 / x2) * result.s1_re(1);
  const double sback = modulus(Cx{result.s1_re(last), result.s1_im(last)});
  result.qback = (4.0 / x2) * sback * sback;
}

}  // namespace kestralund
