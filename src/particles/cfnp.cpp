#include "particles/cfnp.hpp"

#include <cmath>

#include "common/consts.hpp"
#include "fortio/input.hpp"
#include "fortio/output.hpp"
#include "fortio/output_file.hpp"
#include "particles/fdist.hpp"
#include "particles/phasf.hpp"

namespace kestralund {

namespace {

constexpr const char* marker = "SINGLE SCATTERING ALBEDO";  // the line before the body
constexpr double medium_index = 1.0;
constexpr double two_pi_header = 6.283185;  // 2 pi in the spacing line of the header
constexpr int nonspherical_skipped_lines = 10;

// A file-name field of 100 characters, as it is printed.
std::string name_field(const std::string& name) {
  std::string field = name;
  if (field.size() < static_cast<std::size_t>(param::mfilename))
    field.resize(param::mfilename, ' ');
  return field;
}

// Albedo, Cext and g from the lines after the marker of an existing phase-matrix file.
void reuse_phase_file(const std::filesystem::path& path, double& albedo, double& cext, double& g) {
  const auto reader = fortio::TextReader::open(path.string());
  std::string line;
  for (;;) {
    if (!reader->next_record(line))
      reader->fail_at_end("a line beginning with \"" + std::string(marker) + "\"");
    if (line.starts_with(marker)) break;
  }
  reader->skip_record();  // the asterisks
  double ext = 0.0, sca = 0.0, asym = 0.0;
  fortio::read_list(*reader, ext, sca);
  fortio::read_list(*reader, asym);
  cext = ext;
  g = asym;
  albedo = sca / ext;
  if (!(albedo <= 1.0)) albedo = 1.0;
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
    if (std::filesystem::exists(path)) {
      reuse_phase_file(path, albedo, cext, g);
      return 0;
    }
    std::array<double, 4> refre{}, refim{};
    const DistributionParams params = unpack(dist, flag, refre, refim);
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

    // Renamed onto its name only when complete: an interrupted computation never leaves a
    // truncated file that the solver or a later run would read.
    OutputFile phase(path, "cfnp", out);
    write_header(phase.stream(), flag, dist, work, evendx, wavelength_um, refre, refim);
    const PhaseSummary s =
        phasf(work, wavelength_um, refre, refim, medium_index, phase.stream(), report, out, dir);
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
