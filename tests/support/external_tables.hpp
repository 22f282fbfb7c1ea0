// Texts of the layered tables of profile sources 4 (disort.prf) and 6 (the wavenumber line and
// atmosphere section of def.dat), built from values so that a test can change one of them.
#pragma once

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace kestralund::testing {

// One record of disort.prf: level pressure (mb) and height (km), and the layer above it.
struct DisortRecord {
  double p, z, tau, fa, fc, omega;
};

// 22 levels of an exponential atmosphere (scale height 7.3 km) from 50 km down to the ground;
// the layers are pure Rayleigh (omega 1) with tau proportional to their pressure difference.
inline std::array<DisortRecord, 22> disort_records() {
  const double z[22] = {50, 40, 30,  25, 20,  17, 14,  12,  10,  8,    6,
                        5,  4,  3.5, 3,  2.5, 2,  1.5, 1.0, 0.5, 0.25, 0.0};
  std::array<DisortRecord, 22> r{};
  double p_above = 0.0;
  for (int k = 0; k < 22; ++k) {
    const double p = 1013.25 * std::exp(-z[k] / 7.3);
    r[k] = {p, z[k], 0.0973 * (p - p_above) / 1013.25, 0.0, 0.0, 1.0};
    p_above = p;
  }
  return r;
}

inline std::string disort_text(const std::array<DisortRecord, 22>& records) {
  std::string s = "header 1\nheader 2\nheader 3\nheader 4\n  k   p   z   T   tau   fa   fc   w\n";
  char line[200];
  int k = 0;
  for (const DisortRecord& r : records) {
    std::snprintf(line, sizeof line, "%3d %.17g %.17g 250.0 %.17g %.17g %.17g %.17g\n", ++k, r.p,
                  r.z, r.tau, r.fa, r.fc, r.omega);
    s += line;
  }
  return s;
}

// One wavelength's block of def.dat: the wavenumber line and the atmosphere section.
struct DefdatBlock {
  double wavenumber = 18181.818;  // cm-1
  double flux = 1.85;
  // [layer 0..34, from the lowest up]
  std::array<double, 35> aerosol{}, cloud{}, rayleigh{}, ozone{};
  int npr = 36;
  std::vector<double> z, p, t;      // [level 0..npr-1, bottom first]
  std::array<double, 35> listed{};  // [layer 0..34, top first] total optical depths
};

// 36 levels from 0 to 100 km of an exponential atmosphere; Rayleigh 0.0973 in proportion to
// the pressure differences, an aerosol of 0.2 in the lowest five layers, ozone of 0.03 spread
// over layers 15..25; the listed totals match Rayleigh plus ozone.
inline DefdatBlock defdat_block() {
  DefdatBlock b;
  for (int j = 0; j <= 25; ++j) b.z.push_back(j);
  for (double h : {27.5, 30.0, 32.5, 35.0, 37.5, 40.0, 45.0, 50.0, 70.0, 100.0}) b.z.push_back(h);
  for (double h : b.z) {
    b.p.push_back(1013.25 * std::exp(-h / 7.3));
    b.t.push_back(250.0);
  }
  for (int j = 0; j < 35; ++j) {
    b.rayleigh[j] = 0.0973 * (b.p[j] - b.p[j + 1]) / 1013.25;
    if (j < 5) b.aerosol[j] = 0.04;
    if (j >= 15 && j <= 25) b.ozone[j] = 0.03 / 11;
  }
  for (int j = 0; j < 35; ++j) b.listed[34 - j] = b.rayleigh[j] + b.ozone[j];
  return b;
}

// The levels' layout "(/,7(5e12.5,/),e12.5)": a record passed over, then five values a record.
inline std::string defdat_levels(const std::vector<double>& v, int npr) {
  std::string s = " levels\n";
  char field[32];
  for (int i = 0; i < npr; ++i) {
    std::snprintf(field, sizeof field, "%12.5E", v[i]);
    s += field;
    if (i % 5 == 4 || i == npr - 1) s += "\n";
  }
  // The writer's layout ends the values of a full group with a record break of its own.
  if (npr % 5 == 0 && npr < 36) s += "\n";
  return s;
}

inline std::string defdat_text(const DefdatBlock& b) {
  char line[400];
  std::snprintf(line, sizeof line, "     %11.3f      %13.7E\n", b.wavenumber, b.flux);
  std::string s = line;
  s += " layer  r1 .. r9\n";
  const double r8 = 1.0e-3;
  for (int j = 0; j < 35; ++j) {
    std::snprintf(line, sizeof line, "%4d 1.0 2.0 %.17g 0.0 %.17g 0.0 %.17g %.17g %.17g\n", j + 1,
                  b.aerosol[j], b.cloud[j], b.rayleigh[j], r8, r8 + b.ozone[j]);
    s += line;
  }
  std::snprintf(line, sizeof line, "  npr%4d\n", b.npr);
  s += line;
  s += defdat_levels(b.z, b.npr) + defdat_levels(b.p, b.npr) + defdat_levels(b.t, b.npr);
  for (int i = 1; i <= 11; ++i) s += " listing " + std::to_string(i) + "\n";
  for (double v : b.listed) {
    std::snprintf(line, sizeof line, " %.17g", v);
    s += line;
  }
  s += "\n second listing\n";
  for (int i = 0; i < 35; ++i) s += " 0.0";
  s += "\n";
  for (int i = 1; i <= 26; ++i) s += " trailer " + std::to_string(i) + "\n";
  return s;
}

}  // namespace kestralund::testing
