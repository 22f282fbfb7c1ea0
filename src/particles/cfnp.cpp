#include "particles/cfnp.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>
#include <tuple>
#include <vector>

#include "common/consts.hpp"
#include "fortio/input.hpp"
#include "fortio/output.hpp"
#include "fortio/output_file.hpp"
#include "particles/fdist.hpp"
#include "particles/phasf.hpp"
#include "particles/rdphas.hpp"

namespace kestralund {

namespace {

constexpr double medium_index = 1.0;
constexpr double two_pi_header = 6.283185;  // 2 pi in the spacing line of the header
constexpr int nonspherical_skipped_lines = 10;

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A file-name field of 100 characters, as it is printed.
std::string name_field(const std::string& name) {
  std::string field = name;
  if (field.size() < static_cast<std::size_t>(param::mfilename))
    field.resize(param::mfilename, ' ');
  return field;
}

// The description the header of a new phase-matrix file would carry, before its fields round.
PhaseFileHeader current_header(int flag, const SizeDist& d, const DistributionParams& params,
                               double wavelength_um, const std::array<double, 4>& refre,
                               const std::array<double, 4>& refim) {
  PhaseFileHeader h;
  h.flag = flag;
  switch (flag) {
    case dist_power_law:
      h.parameters[0] = d(6);
      break;
    case dist_modified_gamma:
      h.parameters = {d(6), d(7), d(8), d(9)};
      break;
    default:
      h.sigma = {d(6), d(11), d(16)};
      h.rmean = {d(7), d(12), d(17)};
  }
  std::tie(h.rmin, h.rmax) = grid_radius_range(params);
  h.wavelength = wavelength_um;
  for (int m = 0; m < 3; ++m) {
    h.index_real[static_cast<std::size_t>(m)] = refre[static_cast<std::size_t>(m + 1)];
    h.index_imag[static_cast<std::size_t>(m)] = refim[static_cast<std::size_t>(m + 1)];
  }
  return h;
}

// One field of the header: its name in the file, the value there, the value now, and the
// layouts it is written and read with.
struct HeaderField {
  std::string name;
  double file;
  double now;
  const char* written;
  const char* read;
};

// Most header fields: written 1PE11.4, read E11.4.
constexpr const char* e_out = "(1PE11.4)";
constexpr const char* e_in = "(E11.4)";

std::vector<HeaderField> header_fields(const PhaseFileHeader& file, const PhaseFileHeader& now) {
  std::vector<HeaderField> fields;
  auto add = [&](std::string name, double a, double b, const char* w = e_out,
                 const char* r = e_in) {
    fields.push_back({std::move(name), a, b, w, r});
  };
  const int flag = now.flag;
  switch (flag) {
    case dist_power_law:
      add("ANU", file.parameters[0], now.parameters[0], "(f6.4)", "(f6.4)");
      break;
    case dist_modified_gamma: {
      const char* names[] = {"A", "B", "ALPHA", "GAMMA"};
      for (std::size_t i = 0; i < 4; ++i) add(names[i], file.parameters[i], now.parameters[i]);
      break;
    }
    case dist_log_normal:
      add("SIGMA", file.sigma[0], now.sigma[0]);
      add("Rmean", file.rmean[0], now.rmean[0]);
      break;
    default:
      for (std::size_t m = 0; m < static_cast<std::size_t>(mode_count(flag)); ++m) {
        const std::string n = std::to_string(m + 1);
        add("SIGMA" + n, file.sigma[m], now.sigma[m]);
        add("Rmean" + n, file.rmean[m], now.rmean[m]);
      }
  }
  add("MINIMUM RADIUS", file.rmin, now.rmin);
  add("MAXIMUM RADIUS", file.rmax, now.rmax);
  add("WAVELENGTH", file.wavelength, now.wavelength);
  for (std::size_t m = 0; m < static_cast<std::size_t>(mode_count(flag)); ++m) {
    const std::string mode = m == 0 ? "" : " for mode" + std::to_string(m + 1);
    add("REAL INDEX OF REFRACTION" + mode, file.index_real[m], now.index_real[m]);
    add("IMAGINARY INDEX OF REFRACTION" + mode, file.index_imag[m], now.index_imag[m]);
  }
  return fields;
}

// `value` as a header field holds it: written with the field's layout and read back; nothing
// when the field cannot hold it (asterisks, not a number).
std::optional<double> as_written(double value, const char* written, const char* read) {
  std::istringstream text(fortio::format(written, value));
  fortio::TextReader in(text, "");
  double back = 0.0;
  try {
    fortio::read_formatted(in, read, back);
  } catch (const fortio::InputError&) {
    return std::nullopt;
  }
  if (!std::isfinite(back)) return std::nullopt;
  return back;
}

// Whether the existing phase-matrix file at `path` was computed for the particles described
// now: its header must carry the same flag and, at the precision of its fields, the same
// distribution parameters, radius range, wavelength and refractive indices. Each difference is
// reported on `out`. A file whose first line is not the flag line of a phase-matrix file
// (another program's file, say) is not ours to replace: its fortio::InputError goes up.
// What the header does not hold cannot be compared: the weights Nc and the radius ranges of
// the modes inside the grid's ends, the flat-part radius of the power law, and the grid
// spacing (which follows from the distribution and the even-spacing switch).
bool header_matches(const std::filesystem::path& path, const std::string& name,
                    const PhaseFileHeader& now, std::ostream& out) {
  using fortio::print;
  const auto in = fortio::TextReader::open(path.string());
  std::string first;
  if (!in->next_record(first)) {
    print(out, "cfnp. ", name, " is empty");
    return false;
  }
  in->unread_record();
  int file_flag = 0;
  fortio::read_formatted(*in, "(8x,i3)", file_flag);
  if (file_flag >= dist_power_law && file_flag <= dist_trimodal && file_flag != now.flag) {
    print(out, "cfnp. ", name, ": IFLAG is ", std::to_string(file_flag), " in the file, ",
          std::to_string(now.flag), " now");
    return false;
  }
  in->unread_record();
  PhaseFileHeader file;
  try {
    file = read_phase_header(*in);
  } catch (const fortio::InputError& e) {
    if (e.line() <= 1) throw;
    print(out, "cfnp. ", name, ": the header cannot be read (", e.what(), ")");
    return false;
  }
  bool same = true;
  for (const HeaderField& f : header_fields(file, now)) {
    const std::optional<double> now_written = as_written(f.now, f.written, f.read);
    if (now_written && *now_written == f.file) continue;
    print(out, "cfnp. ", name, ": ", f.name, " is ", trimmed(fortio::format(f.written, f.file)),
          " in the file, ", trimmed(fortio::format(f.written, f.now)), " now");
    same = false;
  }
  return same;
}

// Albedo (at most 1: the writer's rounding), Cext and g of an existing phase-matrix file,
// read with every check of the solver's reader; its messages are not shown.
void reuse_phase_file(const std::filesystem::path& path, double& albedo, double& cext, double& g) {
  PhaseTable table(param::mphase_angle, 7);
  PhaseOptics optics;
  int flag = 0;
  std::ostringstream quiet;
  rdphas(path, table, optics, flag, quiet, quiet);
  cext = optics.cext;
  g = optics.g;
  albedo = std::min(optics.omega, 1.0);
}

// The parameters of the distribution and the refractive indices [mode 1..3] from the record.
DistributionParams unpack(const SizeDist& d, int flag, std::array<double, 4>& refre,
                          std::array<double, 4>& refim) {
  DistributionParams p;
  p.flag = flag;
  p.medium_index = medium_index;
  refre = {0.0, d(2), 0.0, 0.0};
  refim = {0.0, d(3), 0.0, 0.0};
  p.rmin[1] = d(4);
  p.rmax[1] = d(5);
  switch (flag) {
    case dist_power_law:
      p.anu = d(6);
      p.rmean[1] = d(7);
      break;
    case dist_modified_gamma:
      p.a = d(6);
      p.b = d(7);
      p.alpha = d(8);
      p.gamma = d(9);
      break;
    default:
      p.lnsigma[1] = std::log(d(6));
      p.rmean[1] = d(7);
      break;
  }
  if (flag == dist_bimodal || flag == dist_trimodal) {
    p.nc[1] = d(8);
    p.rmin[2] = d(9);
    p.rmax[2] = d(10);
    p.lnsigma[2] = std::log(d(11));
    p.rmean[2] = d(12);
    p.nc[2] = d(13);
    refre[2] = d(19);
    refim[2] = d(20);
  }
  if (flag == dist_trimodal) {
    p.rmin[3] = d(14);
    p.rmax[3] = d(15);
    p.lnsigma[3] = std::log(d(16));
    p.rmean[3] = d(17);
    p.nc[3] = d(18);
    refre[3] = d(21);
    refim[3] = d(22);
  }
  return p;
}

void write_header(std::ostream& ph, int flag, const SizeDist& d, const ParticleWork& work,
                  bool evendx, double wavelength_um, const std::array<double, 4>& refre,
                  const std::array<double, 4>& refim) {
  using fortio::write;
  switch (flag) {
    case dist_power_law:
      write(ph,
            "('IFLAG = ',i3,'; POWER LAW DIST. (JUNGE);',/,            "
            "'DN/DLOG(R)=R**(-ANU)',/,'ANU = ',f6.4)",
            flag, d(6));
      break;
    case dist_log_normal:
      write(ph,
            "('IFLAG = ',i3,'; LOG NORMAL DIST.;',/,                   "
            "'DN/DLOG(R)=1/SQRT(2*PI*LN(SIGMA)^2)*EXP(-0.5*(LN(R/Rmean)/',     "
            "'LN(SIGMA))^2)',/,'SIGMA =',1PE11.4,' ; Rmean =',1PE11.4,' (um)')",
            flag, d(6), d(7));
      break;
    case dist_modified_gamma:
      write(ph,
            "('IFLAG = ',i3,'; MODIFIED GAMMA DIST.;',/,               "
            "'DN/DLOG(R)=A*R^(ALPHA+1)*EXP(-B*R^GAMMA)',/,                     "
            "'A =',1PE11.4,'; B =',1PE11.4,'; ALPHA =',1PE11.4,                "
            "'; GAMMA =',1PE11.4)",
            flag, d(6), d(7), d(8), d(9));
      break;
    case dist_bimodal:
      write(ph,
            "('IFLAG = ',i3,'; Bi-Modal LOG NORMAL DIST.;',/,"
            "'DN/DLOG(R)=Nc1/SQRT(2*PI*LN(SIGMA1)^2)*EXP(-0.5*(LN(R/Rmean1)/',"
            "'LN(SIGMA1))^2)',/,"
            "'          +Nc2/SQRT(2*PI*LN(SIGMA2)^2)*EXP(-0.5*(LN(R/Rmean2)/',"
            "'LN(SIGMA1))^2)',/,"
            "'SIGMA1 =',1PE11.4,' ; Rmean1 =',1PE11.4,' (um)',/,"
            "'SIGMA2 =',1PE11.4,' ; Rmean2 =',1PE11.4,' (um)')",
            flag, d(6), d(7), d(11), d(12));
      break;
    case dist_trimodal:
      write(ph,
            "('IFLAG = ',i3,'; Tri-Modal LOG NORMAL DIST.;',/,"
            "'DN/DLOG(R)=Nc1/SQRT(2*PI*LN(SIGMA1)^2)*EXP(-0.5*(LN(R/Rmean1)/',"
            "'LN(SIGMA1))^2)',/,"
            "'          +Nc2/SQRT(2*PI*LN(SIGMA2)^2)*EXP(-0.5*(LN(R/Rmean2)/',"
            "'LN(SIGMA2))^2)',/,"
            "'          +Nc3/SQRT(2*PI*LN(SIGMA3)^2)*EXP(-0.5*(LN(R/Rmean3)/',"
            "'LN(SIGMA3))^2)',/,"
            "'SIGMA1 =',1PE11.4,' ; Rmean1 =',1PE11.4,' (um)',/,"
            "'SIGMA2 =',1PE11.4,' ; Rmean2 =',1PE11.4,' (um)',/,"
            "'SIGMA3 =',1PE11.4,' ; Rmean3 =',1PE11.4,' (um)')",
            flag, d(6), d(7), d(11), d(12), d(16), d(17));
      break;
  }
  write(ph,
        "('THE MINIMUM RADIUS = ',1PE11.4,' (um) AND ',                     "
        "'THE MAXIMUM RADIUS = ',1PE11.4,' (um)')",
        work.r(0), work.r(work.nbins));
  if (evendx) {
    write(ph, "('THE SIZE PARAMETER SPACING IS EVEN WITH DX =',          F6.4)",
          (work.r(2) - work.r(1)) * two_pi_header / (wavelength_um / medium_index));
  } else {
    write(ph,
          "('THE SIZE PARAMETER SPACING IS DX =',                    "
          "'0.01,0.1,0.2,0.5,1.0 @ X<=10,20,30,100')");
  }
  write(ph,
        "('WAVELENGTH = ',1PE11.4,' (um)',/                        "
        "'REAL INDEX OF REFRACTION = ',1PE11.4,/,                          "
        "'IMAGINARY INDEX OF REFRACTION = ',1PE11.4)",
        wavelength_um, refre[1], refim[1]);
  if (flag == dist_bimodal || flag == dist_trimodal)
    write(ph,
          "('REAL INDEX OF REFRACTION for mode2 = ',1PE11.4,/,"
          "'IMAGINARY INDEX OF REFRACTION for mode2 = ',1PE11.4)",
          refre[2], refim[2]);
  if (flag == dist_trimodal)
    write(ph,
          "('REAL INDEX OF REFRACTION for mode3 = ',1PE11.4,/,"
          "'IMAGINARY INDEX OF REFRACTION for mode3 = ',1PE11.4)",
          refre[3], refim[3]);
}

}  // namespace

int cfnp(double wavelength_um, const SizeDist& dist, const std::string& phase_file_name,
         bool& evendx, ParticleWork& work, std::ostream& report, std::ostream& out,
         const std::filesystem::path& dir, double& albedo, double& cext, double& g) {
  using fortio::print;
  const double flag_value = dist.flag();
  const int flag = std::isfinite(flag_value) && std::fabs(flag_value) < 1.0E6
                       ? static_cast<int>(std::lround(flag_value))
                       : -1;
  const std::filesystem::path path = dir / phase_file_name;

  if (flag >= dist_power_law && flag <= dist_trimodal) {
    std::array<double, 4> refre{}, refim{};
    const DistributionParams params = unpack(dist, flag, refre, refim);
    if (std::filesystem::exists(path)) {
      const PhaseFileHeader now = current_header(flag, dist, params, wavelength_um, refre, refim);
      if (header_matches(path, phase_file_name, now, out)) {
        reuse_phase_file(path, albedo, cext, g);
        return 0;
      }
      print(out, "cfnp. Will compute ", phase_file_name, " again");
    }
    if (fdist(work, wavelength_um, param::mradius, params, evendx, report, out) != 0) {
      print(out, "cfnp. Will stop now");
      return 1;
    }
    bool weight_at_zero = false;
    for (int mode = 1; mode <= work.nmode; ++mode)
      weight_at_zero = weight_at_zero || (work.r(0) == 0.0 && work.f(0, mode) != 0.0);
    if (weight_at_zero) {
      print(out, "cfnp. The size distribution has a positive density at radius 0, where",
            " the Mie series has no terms.");
      print(out, "cfnp. Will stop now");
      return 1;
    }
    double x = 0.0;
    const long terms = largest_mie_terms(work, wavelength_um, refre, refim, medium_index, x);
    if (terms > param::mmie_terms) {
      fortio::write(out,
                    "(' cfnp. The largest size parameter of the distribution,',1PE11.4,"
                    "', needs',i6,' terms of the Mie series; at most',i5,' are available.')",
                    x, terms, param::mmie_terms);
      print(out, "cfnp. Will stop now");
      return 1;
    }

    // Renamed onto its name only when complete and sound: an interrupted computation never
    // leaves a truncated file, and one that went wrong (a value that is not a number) is not
    // kept for later runs to reuse. A write that failed is reported as such by commit().
    OutputFile phase(path, "cfnp", out);
    write_header(phase.stream(), flag, dist, work, evendx, wavelength_um, refre, refim);
    const PhaseSummary s =
        phasf(work, wavelength_um, refre, refim, medium_index, phase.stream(), report, out, dir);
    if (phase.stream().flush()) {
      try {
        double unused_albedo = 0.0, unused_cext = 0.0, unused_g = 0.0;
        reuse_phase_file(phase.temporary(), unused_albedo, unused_cext, unused_g);
      } catch (const fortio::InputError& e) {
        print(out, "cfnp. The phase matrix computed for ", phase_file_name,
              " is not sound; it is not kept: ", e.what());
        print(out, "cfnp. Will stop now");
        return 1;
      }
    }
    phase.commit();
    albedo = s.albedo;
    cext = s.cext;
    g = s.g;
    return 0;
  }

  if (flag == dist_nonspherical) {
    print(out, "cfnp. looking for old", name_field(phase_file_name));
    if (!std::filesystem::exists(path)) {
      print(out, "cfnp. Must create the aerosol.phs file for ",
            "non-spherical particles using nsphgen.x");
      print(out, "cfnp. Will stop now");
      return 1;
    }
    print(out, "cfnp. openning ", name_field(phase_file_name));  // fixed text, as spelt
    const auto reader = fortio::TextReader::open(path.string());
    for (int i = 0; i < nonspherical_skipped_lines; ++i) reader->skip_record();
    double cext_um2 = 0.0, unused = 0.0, ssa = 0.0, asym = 0.0;
    fortio::read_formatted(*reader, "(5x,e12.6,7x,e12.6,6x,e12.6,8x,e12.6)", cext_um2, unused, ssa,
                           asym);
    cext = cext_um2 * consts::um2_to_cm2_single;
    albedo = ssa;
    g = asym;
    return 0;
  }

  // Fixed text (flag 7 is accepted too; the caller handles flag 6, which has no phase file).
  print(out, "cfnp. Error!! Size distribution type flag ", "(iflag) must be 1-5 !!!");
  print(out, "cfnp. Will stop now");
  return 1;
}

}  // namespace kestralund
