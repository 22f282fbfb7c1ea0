// Synthetic particle phase descriptions, written in the documented file layouts, for the
// solver's tests and benchmarks: a smooth, forward-peaked Henyey-Greenstein-like particle
// whose four scattering sums are known in closed form.
#pragma once

#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "common/consts.hpp"
#include "common/param.hpp"
#include "common/runparams.hpp"
#include "fortio/output.hpp"
#include "particles/fdist.hpp"

namespace kestralund::testing {

inline double henyey_greenstein(double mu, double g) {
  return (1 - g * g) / (4 * consts::pi * std::pow(1 + g * g - 2 * g * mu, 1.5));
}

// The sums T1..T4 and P of a phase-matrix file at the 1801 angles l * 0.1 degrees, with
// N = (T1 + T2)(1 + mu^2) + 4 mu T3 = h(mu) (1 + 0.2 mu) for a Henyey-Greenstein h, and the
// cross-sections chosen so that the file's check integral is 1.
struct SyntheticParticle {
  std::vector<std::array<double, 5>> rows;  // [l] = T1, T2, T3, T4, P
  double wavelength_um = 0.55;
  double cext = 0.0, csca = 0.0, g = 0.0;

  static double mu_of(int l) { return std::cos(l / 10.0 * consts::dtr); }

  explicit SyntheticParticle(double asymmetry = 0.7, double albedo = 0.9) : g(asymmetry) {
    rows.resize(param::mphase_angle);
    for (int l = 0; l < param::mphase_angle; ++l) {
      const double mu = mu_of(l);
      const double h = henyey_greenstein(mu, asymmetry) * 1.0E-9;
      const double t1 = 1.2 * h / (2 * (1 + mu * mu));
      const double t2 = 0.8 * h / (2 * (1 + mu * mu));
      const double t3 = 0.05 * h;
      const double t4 = 0.02 * h * (1 - mu * mu);
      rows[static_cast<std::size_t>(l)] = {t1, t2, t3, t4, n_of(l, t1, t2, t3) / 2};
    }
    // Choose Csca so that pi * lambda^2 / (4 pi^2 Csca 1e8) * integral = 1.
    csca = wavelength_um * wavelength_um * integral() / (4 * consts::pi * 1.0E8);
    cext = csca / albedo;
  }

  static double n_of(int l, double t1, double t2, double t3) {
    const double mu = mu_of(l);
    return (t1 + t2) * (1 + mu * mu) + 4 * mu * t3;
  }

  // Trapezoid integral of N over mu, as the writer forms its check sum.
  double integral() const {
    double sum = 0.0;
    for (int l = 1; l < param::mphase_angle; ++l) {
      const auto& a = rows[static_cast<std::size_t>(l - 1)];
      const auto& b = rows[static_cast<std::size_t>(l)];
      sum += (n_of(l - 1, a[0], a[1], a[2]) + n_of(l, b[0], b[1], b[2])) / 2 *
             (mu_of(l - 1) - mu_of(l));
    }
    return sum;
  }

  // The writer's check sum Q.
  double check_sum() const {
    const double k = 2 * consts::pi / wavelength_um;
    return consts::pi * integral() / (k * k * csca * 1.0E8);
  }

  // The whole phase-matrix file for distribution flag 1..5.
  std::string file_text(int flag) const {
    std::ostringstream f;
    using fortio::write;
    const int modes = mode_count(flag);
    switch (flag) {
      case dist_power_law:
        write(f,
              "('IFLAG = ',i3,'; POWER LAW DIST. (JUNGE);',/,'DN/DLOG(R)=R**(-ANU)',/,"
              "'ANU = ',f6.4)",
              flag, 3.5);
        break;
      case dist_log_normal:
        write(f,
              "('IFLAG = ',i3,'; LOG NORMAL DIST.;',/,"
              "'DN/DLOG(R)=1/SQRT(2*PI*LN(SIGMA)^2)*EXP(-0.5*(LN(R/Rmean)/','LN(SIGMA))^2)',/,"
              "'SIGMA =',1PE11.4,' ; Rmean =',1PE11.4,' (um)')",
              flag, 2.03, 0.0118);
        break;
      case dist_modified_gamma:
        write(f,
              "('IFLAG = ',i3,'; MODIFIED GAMMA DIST.;',/,"
              "'DN/DLOG(R)=A*R^(ALPHA+1)*EXP(-B*R^GAMMA)',/,"
              "'A =',1PE11.4,'; B =',1PE11.4,'; ALPHA =',1PE11.4,'; GAMMA =',1PE11.4)",
              flag, 2.373, 1.5, 6.0, 0.5);
        break;
      default: {
        write(f, "('IFLAG = ',i3,a)", flag,
              flag == dist_bimodal ? "; Bi-Modal LOG NORMAL DIST.;"
                                   : "; Tri-Modal LOG NORMAL DIST.;");
        write(f, "(a,a)", "DN/DLOG(R)=Nc1/SQRT(2*PI*LN(SIGMA1)^2)*EXP(-0.5*(LN(R/Rmean1)/",
              "LN(SIGMA1))^2)");
        for (int m = 2; m <= modes; ++m) {
          write(f, "(a,i1,a,i1,a,i1,a,i1,a)", "          +Nc", m, "/SQRT(2*PI*LN(SIGMA", m,
                ")^2)*EXP(-0.5*(LN(R/Rmean", m, ")/LN(SIGMA", m, "))^2)");
        }
        for (int m = 1; m <= modes; ++m) {
          write(f, "('SIGMA',i1,' =',1PE11.4,' ; Rmean',i1,' =',1PE11.4,' (um)')", m,
                1.5 + 0.25 * m, m, 0.1 * m);
        }
      }
    }
    write(f,
          "('THE MINIMUM RADIUS = ',1PE11.4,' (um) AND ','THE MAXIMUM RADIUS = ',1PE11.4,"
          "' (um)')",
          0.005, 2.5);
    write(f, "('THE SIZE PARAMETER SPACING IS DX =','0.01,0.1,0.2,0.5,1.0 @ X<=10,20,30,100')");
    write(f,
          "('WAVELENGTH = ',1PE11.4,' (um)',/'REAL INDEX OF REFRACTION = ',1PE11.4,/,"
          "'IMAGINARY INDEX OF REFRACTION = ',1PE11.4)",
          wavelength_um, 1.53, 0.008);
    for (int m = 2; m <= modes; ++m) {
      write(f,
            "('REAL INDEX OF REFRACTION for mode',i1,' = ',1PE11.4,/,"
            "'IMAGINARY INDEX OF REFRACTION for mode',i1,' = ',1PE11.4)",
            m, 1.4 + 0.01 * m, m, 0.001 * m);
    }
    write(f,
          "('EXTINCTION COEFFICIENT = ',1PE12.4,' (cm*cm)',/,"
          "'SCATTERING COEFFICIENT = ',1PE12.4,' (cm*cm)')",
          cext, csca);
    write(f, "('SINGLE SCATTERING ALBEDO = ',f6.4,'; ASYMMETRY PARAMETER = ',f6.4)", csca / cext,
          g);
    write(f, "(72('*'))");
    fortio::print(f, cext, csca, param::mmie_angle);
    fortio::print(f, g);
    for (int l = 0; l < param::mphase_angle; ++l) {
      const auto& r = rows[static_cast<std::size_t>(l)];
      write(f, "(1x,f5.1,5(1x,z16))", l / 10.0, r[0], r[1], r[2], r[3], r[4]);
    }
    return f.str();
  }
};

}  // namespace kestralund::testing
