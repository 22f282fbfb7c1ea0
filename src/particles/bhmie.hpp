// Mie scattering by one homogeneous sphere: the series of Bohren and Huffman (C. F. Bohren and
// D. R. Huffman, "Absorption and Scattering of Light by Small Particles", Wiley 1983,
// Appendix A, program BHMIE), with the limit amplitudes D1 and D2 in the exact forward and
// backward directions added.
//
// Conventions: angles run from 0 to 180 degrees in nang - 1 steps per quadrant; index j of the
// amplitude arrays is 1-based, j = 1 is 0 degrees, j = 2*nang - 1 is 180 degrees. The
// amplitudes are those of Bohren and Huffman (S1 perpendicular, S2 parallel to the scattering
// plane), dimensionless; Qext, Qsca, Qback are efficiencies (cross-section over pi r^2).
#pragma once

#include <complex>
#include <ostream>

#include "common/array.hpp"
#include "common/param.hpp"

namespace kestralund {

// The results of one bhmie call. The amplitudes are kept as separate real and imaginary
// arrays so that the angle loops of bhmie and phasf run over contiguous doubles.
struct MieAmplitudes {
  FArray1<double> s1_re{param::mphase_angle};  // [angle 1..1801] Re S1
  FArray1<double> s1_im{param::mphase_angle};  // [angle 1..1801] Im S1
  FArray1<double> s2_re{param::mphase_angle};  // [angle 1..1801] Re S2
  FArray1<double> s2_im{param::mphase_angle};  // [angle 1..1801] Im S2
  // D1 = (S2 - mu S1)/(1 - mu^2) and D2 = (S1 - mu S2)/(1 - mu^2) in their limits at
  // 0 degrees (mu = 1) and 180 degrees (mu = -1).
  std::complex<double> d1_forward, d1_backward, d2_forward, d2_backward;
  double qext = 0.0;
  double qsca = 0.0;
  double qback = 0.0;

  std::complex<double> s1(int j) const { return {s1_re(j), s1_im(j)}; }
  std::complex<double> s2(int j) const { return {s2_re(j), s2_im(j)}; }
};

// Work storage of bhmie, created once and reused by every call.
struct BhmieWork {
  FArray1<double> d_re{param::mmie_terms};  // [term 1..3000] Re of the logarithmic derivative
  FArray1<double> d_im{param::mmie_terms};  // [term 1..3000] Im of the logarithmic derivative
  FArray1<double> mu{param::mmie_angle};    // [angle 1..901] cosines, 0 to 90 degrees
  FArray1<double> pi0{param::mmie_angle};   // [angle 1..901] angular function pi_{n-1}
  FArray1<double> pi1{param::mmie_angle};   // [angle 1..901] angular function pi_n
  // [angle 1..901] sums of the mirror angles: element j belongs to angle 2*nang - j.
  FArray1<double> back_s1_re{param::mmie_angle};
  FArray1<double> back_s1_im{param::mmie_angle};
  FArray1<double> back_s2_re{param::mmie_angle};
  FArray1<double> back_s2_im{param::mmie_angle};
  int mu_nang = 0;  // number of angles the cosine table was built for (0: not built)
};

// Number of terms of the Mie series for size parameter x: the integer part of
// xstop = x + 4 x^0.3333 + 2.
long mie_series_terms(double x);

// Number of terms of the logarithmic-derivative recurrence for size parameter x and relative
// index m: the integer part of max(xstop, |m x|) + 15. The table holds param::mmie_terms of
// them.
long mie_terms(double x, std::complex<double> m);

// Scattering of a sphere of size parameter x and relative refractive index m at 2*nang - 1
// angles from 0 to 180 degrees, into `result`. More than 901 or fewer than 2 angles per
// quadrant, or a size parameter whose series needs more than 3000 terms, print their message
// on `out` (standard output) and throw Stop. Allocates nothing.
void bhmie(double x, std::complex<double> m, int nang, BhmieWork& work, MieAmplitudes& result,
           std::ostream& out);

}  // namespace kestralund
