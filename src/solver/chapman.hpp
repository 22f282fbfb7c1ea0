// The Chapman grazing-incidence function and the single-precision incomplete gamma function
// behind its error function. topchap, chap and erf_single are declared in
// solver/single_scattering.hpp; this header adds the pieces below them.
//
// The incomplete gamma family follows Press, Teukolsky, Vetterling & Flannery, Numerical
// Recipes in Fortran 77, 2nd ed. (1992), section 6.2, in single precision: the series for
// x < a + 1 and Lentz's continued fraction otherwise, at most 100 terms, relative accuracy
// 3e-7. Where an argument is invalid or the terms run out, the message goes to `out` and the
// computation continues with what it has (a batch run never waits for an operator).
#pragma once

#include <ostream>

namespace kestralund {

// ln Gamma(x) by the Lanczos approximation (six terms; double inside, single outside).
float gammln(float x);

// The regularised lower incomplete gamma function P(a, x).
float gammp(float a, float x, std::ostream& out);

// P(a, x) by its series (gser) and Q(a, x) = 1 - P(a, x) by its continued fraction (gcf);
// both also return ln Gamma(a) in `gln`.
float gser(float a, float x, float& gln, std::ostream& out);
float gcf(float a, float x, float& gln, std::ostream& out);

// Ch(X, mu) for 0.2 <= mu and X < 50, from exp(a) erfc(sqrt(a)) with a = X (1 - sin(chi)).
double f2(double x, double mu, std::ostream& out);

}  // namespace kestralund
