#include "particles/phasf.hpp"

#include <cmath>
#include <complex>
#include <span>

#include "common/consts.hpp"
#include "common/single_precision.hpp"
#include "common/threads.hpp"
#include "fortio/output.hpp"
#include "fortio/output_file.hpp"

namespace kestralund {

namespace {

constexpr int nang = param::mmie_angle;         // Mie angles from 0 to 90 degrees
constexpr int last = ParticleWork::last_angle;  // row of 180 degrees
constexpr double cm2_to_um2 = 1.0E8;

constexpr const char* coefficient_layout =
    "('EXTINCTION COEFFICIENT = ',1PE12.4,' (cm*cm)',/,          "
    "'SCATTERING COEFFICIENT = ',1PE12.4,' (cm*cm)')";
constexpr const char* albedo_layout =
    "('SINGLE SCATTERING ALBEDO = ',f6.4,                        "
    "'; ASYMMETRY PARAMETER = ',f6.4)";

// Cosines of the scattering angles, as bhmie forms them (angle l * pi/1800), and 1/(1 - mu^2)
// for the rows between the two poles.
void build_angle_tables(ParticleWork& w) {
  if (w.angle_tables_built) return;
  const double dang = consts::pi / (2.0 * static_cast<double>(static_cast<float>(nang - 1)));
  for (int l = 0; l <= last; ++l)
    w.mu(l) = std::cos(static_cast<double>(static_cast<float>(l)) * dang);
  w.inv_sin2.fill(0.0);
  for (int l = 1; l < last; ++l) w.inv_sin2(l) = 1.0 / (1.0 - w.mu(l) * w.mu(l));
  w.angle_tables_built = true;
}

// Adds the weighted amplitude products of one sphere to the sums of the angles between the
// poles (l = 1 ... last-1) and to P at every angle. Element l of each array is angle l.
void add_interior(double weight, const double* __restrict s1r, const double* __restrict s1i,
                  const double* __restrict s2r, const double* __restrict s2i,
                  const double* __restrict mu, const double* __restrict inv, double* __restrict t1,
                  double* __restrict t2, double* __restrict t3, double* __restrict t4,
                  double* __restrict p) {
  for (int l = 1; l < last; ++l) {
    const double d1r = (s2r[l] - mu[l] * s1r[l]) * inv[l];  // D1 = (S2 - mu S1)/(1 - mu^2)
    const double d1i = (s2i[l] - mu[l] * s1i[l]) * inv[l];
    const double d2r = (s1r[l] - mu[l] * s2r[l]) * inv[l];  // D2 = (S1 - mu S2)/(1 - mu^2)
    const double d2i = (s1i[l] - mu[l] * s2i[l]) * inv[l];
    t1[l] += weight * (d1r * d1r + d1i * d1i);
    t2[l] += weight * (d2r * d2r + d2i * d2i);
    t3[l] += weight * (d1r * d2r + d1i * d2i);
    t4[l] -= weight * (d1i * d2r - d1r * d2i);
  }
  for (int l = 0; l <= last; ++l)
    p[l] +=
        weight * ((s1r[l] * s1r[l] + s1i[l] * s1i[l]) + (s2r[l] * s2r[l] + s2i[l] * s2i[l])) / 2.0;
}

// Adds the weighted products of one sphere's amplitudes to the sums of every angle.
void accumulate(ParticleWork& w, const MieAmplitudes& a, double weight) {
  double* const t1 = &w.t(0, 1);
  double* const t2 = &w.t(0, 2);
  double* const t3 = &w.t(0, 3);
  double* const t4 = &w.t(0, 4);
  add_interior(weight, a.s1_re.data(), a.s1_im.data(), a.s2_re.data(), a.s2_im.data(), w.mu.data(),
               w.inv_sin2.data(), t1, t2, t3, t4, w.p.data());

  // The poles, from the limit amplitudes.
  const std::complex<double> limits[2][2] = {{a.d1_forward, a.d2_forward},
                                             {a.d1_backward, a.d2_backward}};
  const int rows[2] = {0, last};
  for (int k = 0; k < 2; ++k) {
    const int l = rows[k];
    const double d1r = limits[k][0].real(), d1i = limits[k][0].imag();
    const double d2r = limits[k][1].real(), d2i = limits[k][1].imag();
    t1[l] += weight * (d1r * d1r + d1i * d1i);
    t2[l] += weight * (d2r * d2r + d2i * d2i);
    t3[l] += weight * (d1r * d2r + d1i * d2i);
    t4[l] += weight * (d1i * d2r - d1r * d2i);
  }
}

// Quadrature weight of grid radius i in density column m: the trapezoid rule on the grid.
double weight(const ParticleWork& w, int i, int m) { return w.f(i, m) * w.trapezoid_span(i) / 2.0; }

// Relative refractive index of mode m; the particle's index is rounded to single precision
// before it is divided by the medium's.
std::complex<double> relative_index(const std::array<double, 4>& refre,
                                    const std::array<double, 4>& refim, double refmed, int m) {
  return {round_to_single(refre[m]) / refmed, round_to_single(refim[m]) / refmed};
}

double wavenumber(double wavelength_um, double refmed) {
  return 2.0 * consts::pi * refmed / wavelength_um;
}

}  // namespace

long largest_mie_terms(const ParticleWork& work, double wavelength_um,
                       const std::array<double, 4>& refre, const std::array<double, 4>& refim,
                       double refmed, double& x) {
  const double k = wavenumber(wavelength_um, refmed);
  long largest = 0;
  x = 0.0;
  for (int m = 1; m <= work.nmode; ++m) {
    const std::complex<double> mrel = relative_index(refre, refim, refmed, m);
    for (int i = 0; i <= work.nbins; ++i) {
      if (!(weight(work, i, m) > 0.0)) continue;
      const long terms = mie_terms(k * work.r(i), mrel);
      if (terms > largest) {
        largest = terms;
        x = k * work.r(i);
      }
    }
  }
  return largest;
}

PhaseSummary phasf(ParticleWork& work, double wavelength_um, const std::array<double, 4>& refre,
                   const std::array<double, 4>& refim, double refmed, std::ostream& phase,
                   std::ostream& report, std::ostream& out, const std::filesystem::path& dir) {
  using fortio::print;
  using fortio::write;
  const int n = work.nbins;
  const int nmode = work.nmode;
  const FArray1<double>& r = work.r;

  print(report, " input data in phasf");
  print(report, " wavel= ", wavelength_um);
  print(report, " refre= ", refre[1], refre[2], refre[3]);
  print(report, " refim= ", refim[1], refim[2], refim[3], " refmed= ", refmed);
  print(report, " n1=", n, "nmode", nmode);

  OutputFile miecalc_file(dir / "miecalc.dat", "phasf", out);
  std::ostream& miecalc = miecalc_file.stream();
  write(miecalc, "(3x,a3,7x,a1,7x,a4,5x,a3,2x,a14,3x,a4,5x,a2)", "rad", "x", "qext", "DNc",
        "qext*area*f(i)", "cext", "s1");

  build_angle_tables(work);
  work.t.fill(0.0);
  work.p.fill(0.0);
  const double k = wavenumber(wavelength_um, refmed);
  double cext = 0.0, csca = 0.0, mom2 = 0.0, mom2qe = 0.0;
  // One sphere's contribution, in the order of the grid: its line of miecalc.dat, the
  // cross-sections and moments, the phase-matrix sums.
  auto add = [&](int m, int i, double w, double x, const MieAmplitudes& amp) {
    const double area = consts::pi * (r(i) * r(i)) * consts::um2_to_cm2;  // pi r^2, cm^2
    const double term = w * amp.qext * area;
    write(miecalc, "(f7.3,f9.3,2x,1Pe9.3,1P4e10.3,1Pe11.3)", r(i), x, amp.qext, work.f(i, m), term,
          cext, amp.s1_re(2), amp.s1_im(2));
    cext += term;
    csca += w * amp.qsca * area;
    mom2 += w * (r(i) * r(i));
    mom2qe += w * amp.qext * (r(i) * r(i));
    accumulate(work, amp, w);
  };
  if (work.threads <= 1) {
    for (int m = 1; m <= nmode; ++m) {
      const std::complex<double> mrel = relative_index(refre, refim, refmed, m);
      for (int i = 0; i <= n; ++i) {
        const double w = weight(work, i, m);
        if (!(w > 0.0)) continue;
        const double x = k * r(i);
        bhmie(x, mrel, nang, work.mie, work.amplitudes, out);
        add(m, i, w, x, work.amplitudes);
      }
    }
  } else {
    // The spheres are independent: they are computed side by side and added in the grid's
    // order exactly as above, so the sums are the same numbers.
    work.spheres.clear();
    for (int m = 1; m <= nmode; ++m) {
      for (int i = 0; i <= n; ++i) {
        const double w = weight(work, i, m);
        if (w > 0.0) work.spheres.push_back({k * r(i), w, m, i});
      }
    }
    const int window = 4 * work.threads;
    while (static_cast<int>(work.slots.size()) < window)
      work.slots.push_back(std::make_unique<MieAmplitudes>());
    while (static_cast<int>(work.helper_mie.size()) < work.threads - 1)
      work.helper_mie.push_back(std::make_unique<BhmieWork>());
    ordered_pipeline(
        static_cast<int>(work.spheres.size()), work.threads, window, out,
        [&](int s, int slot, int worker, std::ostream& messages) {
          const ParticleWork::Sphere& sphere = work.spheres[static_cast<std::size_t>(s)];
          BhmieWork& mie =
              worker == 0 ? work.mie : *work.helper_mie[static_cast<std::size_t>(worker - 1)];
          bhmie(sphere.x, relative_index(refre, refim, refmed, sphere.mode), nang, mie,
                *work.slots[static_cast<std::size_t>(slot)], messages);
        },
        [&](int s, int slot) {
          const ParticleWork::Sphere& sphere = work.spheres[static_cast<std::size_t>(s)];
          add(sphere.mode, sphere.radius, sphere.weight, sphere.x,
              *work.slots[static_cast<std::size_t>(slot)]);
        });
  }
  miecalc_file.commit();

  print(out, "phasf. mom2", mom2);
  print(out, "phasf. mom2qe", mom2qe);
  print(out, "phasf. mom2/mom2qe", mom2 / mom2qe);

  PhaseSummary s;
  s.cext = cext;
  s.csca = csca;
  s.albedo = csca / cext;
  if (!(s.albedo <= 1.0)) s.albedo = 1.0;  // rounding above 1, or no extinction at all
  write(report, coefficient_layout, cext, csca);

  // Normalised phase function p = P/(k^2 Csca), Csca in um^2.
  const double norm = k * k * csca * cm2_to_um2;
  OutputFile phasf_out(dir / "phasf.out", "phasf", out);
  for (int l = 0; l <= last; l += 10)
    write(phasf_out.stream(), "(f8.2,1PE13.4)", static_cast<double>(l / 10), work.p(l) / norm);
  phasf_out.commit();

  // Asymmetry parameter and the integral of the phase matrix, trapezoid rule in mu.
  const FArray1<double>& mu = work.mu;
  auto element_sum = [&](int l) {  // |S1|^2 + |S2|^2 from the sums of D1 and D2
    return (work.t(l, 1) + work.t(l, 2)) * (1.0 + mu(l) * mu(l)) + 4.0 * mu(l) * work.t(l, 3);
  };
  double gsum = 0.0, psum = 0.0, nsum = 0.0;
  for (int l = 1; l <= last; ++l) {
    const double p0 = work.p(l - 1) / norm;
    const double p1 = work.p(l) / norm;
    const double dmu = mu(l - 1) - mu(l);
    gsum += (p0 * mu(l - 1) + p1 * mu(l)) / 2.0 * dmu;
    psum += (p0 + p1) / 2.0 * dmu;
    nsum += (element_sum(l - 1) + element_sum(l)) / 2.0 * dmu;
  }
  s.g = gsum / psum;
  s.check_sum = consts::pi * nsum / norm;

  write(report, albedo_layout, s.albedo, s.g);
  print(out, "phasf. the asymmetry parameter for Pf is ", s.g);
  print(out, "phasf. the sum for integrating PhaseFunction is ", s.check_sum);

  // Body of the phase-matrix file.
  write(phase, coefficient_layout, cext, csca);
  write(phase, albedo_layout, s.albedo, s.g);
  write(phase, "(72('*'))");
  print(phase, cext, csca, nang);
  print(phase, s.g);
  for (int l = 0; l <= last; ++l)
    write(phase, "(1x,f5.1,5(1x,z16))", static_cast<double>(l) / 10.0, work.t(l, 1), work.t(l, 2),
          work.t(l, 3), work.t(l, 4), work.p(l));
  return s;
}

}  // namespace kestralund
