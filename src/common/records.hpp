// The small shared records that several subsystems read and write. The run driver owns one
// Records object for the whole run and hands each routine the records it uses.
#pragma once

#include <array>
#include <string>

#include "cstdatm.hpp"

namespace kestralund {

// Constituent switches: 1 present, 0 absent.
struct Catmdata {
  int rayleigh = 1;
  int aerosol = 1;
  int cloud = 1;
  int ozone = 1;
  int water = 1;
};

// Optical properties of one particle type as published for the solver.
struct Cparticle {
  double albedo = 0.0;     // single-scattering albedo
  double asymmetry = 0.0;  // asymmetry parameter g
  int flag = 0;            // size-distribution flag
};

// Rough-ocean and mirror surface parameters.
struct Cocean {
  double wind_speed = 0.0;      // m/s, at least 1.0E-4 (single precision)
  double wind_azimuth = 0.0;    // radians, in the solver's azimuth frame
  double index_real = 0.0;      // refractive index of the ocean or mirror
  double index_imag = 0.0;
};

// The five profile file names used when no list file selects them.
struct Cprofname {
  std::array<std::string, 5> names{"pressure.prf", "aerosol.prf", "ozone.prf", "water.prf",
                                   "temperature.prf"};
};

// Even size-parameter spacing of the Mie integration (keyword evendx).
struct Othrswch {
  bool evendx = false;
};

// Miscellaneous layering values.
struct Catmmisc {
  double dzmax = 1.0;  // largest layer thickness allowed by the thickness check, km
  bool flag = false;
};

struct Records {
  Catmdata catmdata;
  Cparticle caerphs;
  Cparticle ccldphs;
  Cocean cocean;
  Cprofname cprofname;
  Othrswch othrswch;
  Catmmisc catmmisc;
  Cstdatm cstdatm;
};

}  // namespace kestralund
