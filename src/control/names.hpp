// The names of the per-wavelength phase-matrix files and of the per-sun output files.
#pragma once

#include <string>

namespace kestralund {

// The output base name for a solar zenith angle: vireriz.s45.0 for a single wavelength,
// w0.5500.s45.0 in a wavelength loop; 13 characters, 14 for a sun at 99.95 degrees or more
// (vireriz.s100.0).
std::string mbasename(bool waveloop, double wavelength_um, double sun_deg);

// The phase-matrix file name of a particle type ("aerosol" or "cloud") at a wavelength in a
// wavelength loop, e.g. aerosol.w0.5500.phs, cloud.w1.0200.phs.
std::string phase_file_name(const std::string& particle, double wavelength_um);

}  // namespace kestralund
