// The names of the per-wavelength phase-matrix files and of the per-sun output files.
#pragma once

#include <string>

namespace kestralund {

// The 13-character output base name for a solar zenith angle: vireriz.s45.0 for a single
// wavelength, w0.5500.s45.0 in a wavelength loop.
std::string mbasename(bool waveloop, double wavelength_um, double sun_deg);

// The phase-matrix file name of a particle type ("aerosol" or "cloud") at a wavelength in a
// wavelength loop, e.g. aerosol.w0.5500.phs, cloud.w1.0200.phs.
std::string phase_file_name(const std::string& particle, double wavelength_um);

}  // namespace kestralund
