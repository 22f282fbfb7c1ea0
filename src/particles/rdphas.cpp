/*
 * Reads the optical description of one particle type into a PhaseTable and PhaseOptics by one of
 * three paths, chosen by the caller's flag. The Henyey-Greenstein flag reads nothing: it zeroes
 * the table and sets Csca and the normalisation to 1. Flag 7 parses the external tool's
 * non-spherical file, converting its um^2 cross-sections to cm^2 and dividing six of its seven
 * columns by 4 pi norm. Flags 1-5 read a phase-matrix file in the layout phasf writes:
 * read_phase_header checks the flag and unpacks the distribution, then row_fault validates each
 * row before it is stored, and the integral check is printed. The description goes to the report
 * only after the whole table has been read.
 */
#include "particles/rdphas.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "common/consts.hpp"
#include "common/param.hpp"
#include "common/runparams.hpp"
#include "fortio/output.hpp"
#include "particles/fdist.hpp"

namespace kestralund {

namespace {

// Characters of a copied description line of the external tool's file.
constexpr std::size_t copied_width = 50;

constexpr const char* value_layout = "(9x,a43,1x,f8.5)";
constexpr const char* parameter_layout = "(a52,f9.5)";
constexpr const char* cross_section_layout = "(12x,a40,1PE12.4)";

// This is 1/(k^2 Csca), with k = 2 pi/wavelength and Csca turned from cm^2 to um^2 by 1.0E8. It is
// the factor phasf divides P by, with a medium index of 1, so norm times P is the normalised phase
// function.
double normalisation(double wavelength_um, double csca) {
  return wavelength_um * wavelength_um / (4 * consts::pi * consts::pi * csca * 1.0E8);
}

// mu of a table row from its angle in degrees.
double row_cosine(double angle_deg) { return std::cos(angle_deg * consts::dtr); }

// The next record, or an end-of-file error naming what was expected.
const std::string& need_record(fortio::TextReader& in, const char* expected) {
  const std::string* r = in.next();
  if (r == nullptr) in.fail_at_end(expected);
  return *r;
}

// The first 50 characters of a record, blank-filled to 50 as a fixed-length text field.
std::string copied(const std::string& record) {
  // A shorter record is padded with blanks and a longer one is cut. For example, a 12-character
  // line becomes those 12 characters and 38 blanks.
  std::string s = record.substr(0, copied_width);
  s.resize(copied_width, ' ');
  return s;
}

void henyey_greenstein(PhaseTable& table, PhaseOptics& optics, std::ostream& report) {
  fortio::print(report, "              HENYEY-GREENSTEIN PHASE FUNCTION WITH FORWARD");
  fortio::write(report, parameter_layout, "       ASYMMETRY PARAMETER = ", optics.g);
  // Only csca and norm are set here. optics.g keeps the caller's value, which is the one reported,
  // and cext and omega are left as they were.
  optics.csca = 1.0;
  optics.norm = 1.0;
  table.fill(0.0);
}

void read_distribution(fortio::TextReader& in, int flag, PhaseFileHeader& d) {
  // The default branch is the tri-modal layout, because flag 5 is the only value left after
  // read_phase_header's check of 1 to 5.
  switch (flag) {
    case dist_power_law:
      fortio::read_formatted(in, "(6x,f6.4)", d.parameters[0]);
      break;
    case dist_log_normal:
      fortio::read_formatted(in, "(7x,E11.4,10x,E11.4)", d.sigma[0], d.rmean[0]);
      break;
    case dist_modified_gamma:
      fortio::read_formatted(in, "(3x,E11.4,5x,E11.4,9x,E11.4,9x,E11.4)", d.parameters[0],
                             d.parameters[1], d.parameters[2], d.parameters[3]);
      break;
    case dist_bimodal:
      fortio::read_formatted(in, "(/,(8x,E11.4,11x,E11.4,/),(8x,E11.4,11x,E11.4))", d.sigma[0],
                             d.rmean[0], d.sigma[1], d.rmean[1]);
      break;
    default:
      fortio::read_formatted(in, "(//,2(8x,E11.4,11x,E11.4,/),(8x,E11.4,11x,E11.4))", d.sigma[0],
                             d.rmean[0], d.sigma[1], d.rmean[1], d.sigma[2], d.rmean[2]);
  }
  fortio::read_formatted(in, "(21x,E11.4,31x,E11.4,/)", d.rmin, d.rmax);
  fortio::read_formatted(in, "(13x,E11.4,/,27x,E11.4,/,32x,E11.4)", d.wavelength, d.index_real[0],
                         d.index_imag[0]);
  // The first mode's indices come on the wavelength lines, so this loop reads modes 2 and 3 only:
  // no pair for flags 1-3, one pair for 4 and two for 5.
  for (int m = 1; m < mode_count(flag); ++m) {
    fortio::read_formatted(in, "(37x,E11.4,/,42x,E11.4)", d.index_real[m], d.index_imag[m]);
  }
}

void report_distribution(std::ostream& report, int flag, const PhaseFileHeader& d) {
  switch (flag) {
    case dist_power_law:
      fortio::print(report, "              JUNGE TYPE SIZE",
                    " DISTRIBUTION -- DN/DLOG(R)=R**(-NU)");
      fortio::write(report, value_layout, "WHERE NU =", d.parameters[0]);
      break;
    case dist_log_normal:
      fortio::print(report, "              LOG-NORMAL TYPE SIZE DISTRIBUTION");
      fortio::write(report, value_layout, "WHERE SIGMA =", d.sigma[0]);
      fortio::write(report, value_layout, "MEAN RADIUS (um) =", d.rmean[0]);
      break;
    case dist_modified_gamma:
      fortio::print(report, "              MODIFIED GAMMA SIZE DISTRIBUTION ");
      fortio::write(report, value_layout, "a =", d.parameters[0]);
      fortio::write(report, value_layout, "b =", d.parameters[1]);
      fortio::write(report, value_layout, "alpha =", d.parameters[2]);
      fortio::write(report, value_layout, "gamma =", d.parameters[3]);
      break;
    default: {
      if (flag == dist_bimodal) {
        fortio::print(report, "              BI-MODAL LOG-NORMAL TYPE SIZE DISTRIBUTION");
      } else {
        fortio::print(report, "             TRI-MODAL LOG-NORMAL TYPE SIZE DISTRIBUTION");
      }
      for (int m = 0; m < mode_count(flag); ++m) {
        const std::string n = std::to_string(m + 1);
        fortio::write(report, value_layout, "WHERE SIGMA" + n + " =", d.sigma[m]);
        fortio::write(report, value_layout, "MEAN RADIUS" + n + " (um) =", d.rmean[m]);
      }
    }
  }
  fortio::write(report, parameter_layout, "MINIMUM RADIUS (microns) =", d.rmin);
  fortio::write(report, parameter_layout, "MAXIMUM RADIUS (microns) =", d.rmax);
  // The medium index is always reported as 1, because no medium index is read from the file.
  fortio::write(report, parameter_layout, "MEDIUM REFRACTIVE INDEX =", 1.0);
  if (flag == dist_bimodal || flag == dist_trimodal) {
    for (int m = 0; m < mode_count(flag); ++m) {
      const std::string n = std::to_string(m + 1);
      fortio::write(report, parameter_layout,
                    "PARTICLE REAL INDEX OF REFRACTION of MODE " + n + "=", d.index_real[m]);
      fortio::write(report, parameter_layout,
                    "PARTICLE IMAGINARY INDEX OF REFRACTION of MODE " + n + "=", d.index_imag[m]);
    }
  } else {
    fortio::write(report, parameter_layout, "PARTICLE REAL INDEX OF REFRACTION =", d.index_real[0]);
    fortio::write(report, parameter_layout,
                  "PARTICLE IMAGINARY INDEX OF REFRACTION =", d.index_imag[0]);
  }
}

// Margins of the checks (see rdphas.hpp): of the albedo and g for rounding, and of the two
// relations between the sums of a phase-matrix row for the rounding of their summation.
constexpr double albedo_rounding = 1.0E-5;
// For example, with T1 = T2 = 4 the row check allows hypot(T3, T4) up to 4.000004.
constexpr double row_rounding = 1.0E-6;

// A value as it is shown in a message.
std::string shown(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

// Cext and Csca of the line just read (in the file's own unit).
void check_cross_sections(const fortio::TextReader& in, double cext, double csca) {
  // The test is written as a negation so that a NaN fails it. The unit does not matter, because a
  // flag-7 file is checked before its um^2 values are converted.
  if (!(std::isfinite(cext) && std::isfinite(csca) && cext > 0.0 && csca > 0.0)) {
    in.fail("finite, positive extinction and scattering cross-sections",
            "Cext " + shown(cext) + ", Csca " + shown(csca));
  }
  // For example, Cext 1.0 with Csca 1.000005 passes as rounding, while Csca 1.00002 is rejected.
  if (!(csca <= cext * (1.0 + albedo_rounding))) {
    in.fail(
        "a scattering cross-section at most the extinction cross-section (albedo 0 to 1)",
        "Cext " + shown(cext) + ", Csca " + shown(csca) + " (albedo " + shown(csca / cext) + ")");
  }
}

void check_asymmetry(const fortio::TextReader& in, double g) {
  if (!(std::fabs(g) <= 1.0 + albedo_rounding)) {
    in.fail("an asymmetry parameter from -1 to 1", shown(g));
  }
}

// What row `l` (angle (l - 1) * 0.1 degrees) of a phase-matrix file fails, or nullptr.
const char* row_fault(int l, double angle, double t1, double t2, double t3, double t4, double p) {
  // With last_angle 1800 in ParticleWork, row 1 is 0.0 degrees and the last row is 180.0. The 0.05
  // tolerance accepts only the f5.1 rounding of the angle.
  if (!(std::fabs(angle - (l - 1) / 10.0) < 0.05)) return "the angle of the row";
  if (!(std::isfinite(t1) && std::isfinite(t2) && std::isfinite(t3) && std::isfinite(t4) &&
        std::isfinite(p)))
    return "finite T1, T2, T3, T4 and P";
  if (!(t1 >= 0.0 && t2 >= 0.0 && p >= 0.0)) return "T1, T2 and P not negative";
  // By the Cauchy-Schwarz inequality, the modulus of sum w D1 D2* cannot exceed sqrt(T1 T2). The
  // square roots are taken separately so that the product T1 T2 cannot overflow.
  if (!(std::hypot(t3, t4) <= std::sqrt(t1) * std::sqrt(t2) * (1.0 + row_rounding)))
    return "T3^2 + T4^2 at most T1*T2";
  const double mu = row_cosine((l - 1) / 10.0);
  // n is sum w (|S1|^2 + |S2|^2) recovered from the D sums, and P stores half of it. size bounds
  // the magnitudes of n's terms, so the tolerance stays meaningful where 4 mu T3 nearly cancels
  // (T1 + T2)(1 + mu^2).
  const double size = (t1 + t2) * (1 + mu * mu) + 4 * std::fabs(mu * t3);
  const double n = (t1 + t2) * (1 + mu * mu) + 4 * mu * t3;
  if (!(std::fabs(p - n / 2) <= row_rounding * size)) return "P = ((T1+T2)(1+mu^2)+4 mu T3)/2";
  return nullptr;
}

void report_cross_sections(std::ostream& report, double cext, double csca) {
  fortio::write(report, cross_section_layout, "EXTINCTION COEFFICIENT (cm*cm) =", cext);
  fortio::write(report, cross_section_layout, "SCATTERING COEFFICIENT (cm*cm) =", csca);
}

// A phase-matrix file (flags 1-5).
void read_phase_matrix_file(fortio::TextReader& in, PhaseTable& table, PhaseOptics& optics,
                            int& flag, std::ostream& report, std::ostream& out) {
  const PhaseFileHeader d = read_phase_header(in);
  // The flag comes from the file and overwrites the caller's value.
  flag = d.flag;
  // The two coefficient lines, the albedo line and the asterisk line.
  fortio::read_formatted(in, "(/,/,/)");
  double cext = 0.0, csca = 0.0;
  fortio::read_list(in, cext, csca);
  check_cross_sections(in, cext, csca);
  fortio::read_list(in, optics.g);
  check_asymmetry(in, optics.g);
  optics.cext = cext;
  optics.csca = csca;
  optics.omega = csca / cext;
  optics.norm = normalisation(d.wavelength, csca);

  // The rows: angle, then T1, T2, T3, T4 and P as exact 64-bit patterns.
  double sum = 0.0;
  double n_previous = 0.0, mu_previous = 0.0;
  for (int l = 1; l <= param::mphase_angle; ++l) {
    double angle = 0.0, t1 = 0.0, t2 = 0.0, t3 = 0.0, t4 = 0.0, p = 0.0;
    // This is the layout of phasf's rows, so each z16 field restores its double bit for bit.
    fortio::read_formatted(in, "(1x,f5.1,5(1x,z16))", angle, t1, t2, t3, t4, p);
    if (const char* fault = row_fault(l, angle, t1, t2, t3, t4, p)) {
      in.fail(std::string(fault) + " in the row of " + fortio::format("(f5.1)", (l - 1) / 10.0) +
                  " degrees",
              "angle " + shown(angle) + ", T1 " + shown(t1) + ", T2 " + shown(t2) + ", T3 " +
                  shown(t3) + ", T4 " + shown(t4) + ", P " + shown(p));
    }
    table(l, 1) = t1;
    table(l, 2) = t2;
    table(l, 3) = t3;
    table(l, 4) = t4;
    table(l, 5) = p;
    // Check integral: the intensity phase function over the sphere, trapezoid rule in mu.
    const double mu = row_cosine(angle);
    const double n = (t1 + t2) * (1 + mu * mu) + 4 * mu * t3;
    // In this trapezoid rule mu falls as the angle rises, so mu_previous - mu is positive, and
    // non-negative n values give a non-negative sum.
    if (l > 1) sum += (n_previous + n) / 2 * (mu_previous - mu);
    n_previous = n;
    mu_previous = mu;
  }
  if (!(sum > 0.0)) in.fail("a phase function with a positive integral", shown(sum));
  // pi * norm * sum is 1 for a consistent file, matching the check_sum that phasf reports.
  fortio::print(out,
                "rdphas. Integral of phase function over 4pi =", consts::pi * optics.norm * sum);

  report_distribution(report, flag, d);
  report_cross_sections(report, cext, csca);
}

// The external tool's file of a non-spherical particle (flag 7).
void read_nonspherical_file(fortio::TextReader& in, PhaseTable& table, PhaseOptics& optics,
                            int& flag, std::ostream& report, std::ostream& out) {
  // This flag is read from the file and must agree with the 7 that chose this path.
  fortio::read_formatted(in, "(8x,i3)", flag);
  // Under another flag the solver would take this layout for another particle type's.
  if (flag != dist_nonspherical) {
    in.fail("the non-spherical particle flag 7 after \"IFLAG = \"", std::to_string(flag));
  }
  in.skip_record();
  fortio::print(report, "              NON-SPHERICAL PARTICLE SIZE DISTRIBUTION");
  fortio::write(report, "(a50)", copied(need_record(in, "a description line")));
  double wavelength = 0.0, index_real = 0.0, index_imag = 0.0;
  fortio::read_formatted(in, "(4x,f10.6,7x,e10.4,7x,e10.4)", wavelength, index_real, index_imag);
  fortio::write(report, parameter_layout, "PARTICLE REAL INDEX OF REFRACTION =", index_real);
  fortio::write(report, parameter_layout, "PARTICLE IMAGINARY INDEX OF REFRACTION =", index_imag);
  in.skip_record();
  for (int line = 0; line < 5; ++line) {
    fortio::write(report, "(a50)", copied(need_record(in, "a description line")));
  }
  double cext = 0.0, csca = 0.0, omega_file = 0.0;
  fortio::read_formatted(in, "(5x,e12.6,7x,e12.6,6x,e12.6,8x,e12.6)", cext, csca, omega_file,
                         optics.g);
  check_cross_sections(in, cext, csca);
  check_asymmetry(in, optics.g);
  // The tool gives its cross-sections in um^2.
  cext *= consts::um2_to_cm2_single;
  csca *= consts::um2_to_cm2_single;
  optics.cext = cext;
  optics.csca = csca;
  optics.omega = csca / cext;
  optics.norm = normalisation(wavelength, csca);

  in.skip_record();
  in.skip_record();
  // Dividing by scale = 4 pi norm makes columns 2-7 normalised in the same way as P in the
  // phase-matrix path, while column 1 keeps the angle in degrees.
  const double scale = 4 * consts::pi * optics.norm;
  double sum = 0.0;
  for (int l = 1; l <= param::mphase_angle; ++l) {
    std::array<double, 7> row{};
    fortio::read_list(in, std::span<double>(row));
    for (double v : row) {
      if (!std::isfinite(v)) in.fail("seven finite values", "the value " + shown(v));
    }
    // The angles are checked only against the range 0 to 180. The trapezoid below takes the
    // cosines of consecutive rows in the order the file gives them.
    if (!(row[0] >= 0.0 && row[0] <= 180.0)) {
      in.fail("a scattering angle from 0 to 180 degrees", shown(row[0]));
    }
    if (!(row[1] >= 0.0)) in.fail("a phase-matrix element a1 not negative", shown(row[1]));
    table(l, 1) = row[0];
    for (int c = 2; c <= 7; ++c) table(l, c) = row[static_cast<std::size_t>(c - 1)] / scale;
    if (l > 1) {
      sum += (table(l - 1, 2) + table(l, 2)) / 2 *
             (row_cosine(table(l - 1, 1)) - row_cosine(table(l, 1)));
    }
  }
  // Fixed output: the integral of the a1 column over the sphere (NS: non-spherical), the
  // normalisation constant, and the integral of the normalised a1.
  fortio::print(out, "rdphas. NS sum=", 2 * consts::pi * sum);
  fortio::print(out, "rdphas. const=", optics.norm);
  fortio::print(out, "rdphas. NS sum=", 2 * consts::pi * optics.norm * sum);
  report_cross_sections(report, cext, csca);
}

}  // namespace

PhaseFileHeader read_phase_header(fortio::TextReader& in) {
  PhaseFileHeader d;
  fortio::read_formatted(in, "(8x,i3)", d.flag);
  // Only flags 1-5 have this header. Flag 7 and the Henyey-Greenstein flag take the other paths of
  // rdphas.
  if (d.flag < dist_power_law || d.flag > dist_trimodal) {
    in.fail("a size-distribution flag from 1 to 5 after \"IFLAG = \"", std::to_string(d.flag));
  }
  // One record is skipped after the flag line, before the distribution lines that
  // read_distribution expects.
  in.skip_record();
  read_distribution(in, d.flag, d);
  return d;
}

void rdphas(fortio::TextReader& in, PhaseTable& table, PhaseOptics& optics, int& flag,
            std::ostream& report, std::ostream& out) {
  // The Henyey-Greenstein path consumes nothing from `in`.
  if (flag == dist_henyey_greenstein) {
    henyey_greenstein(table, optics, report);
  } else if (flag == dist_nonspherical) {
    read_nonspherical_file(in, table, optics, flag, report, out);
  } else {
    read_phase_matrix_file(in, table, optics, flag, report, out);
  }
}

void rdphas(const std::filesystem::path& file, PhaseTable& table, PhaseOptics& optics, int& flag,
            std::ostream& report, std::ostream& out) {
  // Returning before the open means that a Henyey-Greenstein particle needs no file at all.
  if (flag == dist_henyey_greenstein) {
    henyey_greenstein(table, optics, report);
    return;
  }
  const auto in = fortio::TextReader::open(file.string());
  rdphas(*in, table, optics, flag, report, out);
}

}  // namespace kestralund
