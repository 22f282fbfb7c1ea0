// Physical and numerical constants, fixed for the whole run.
#pragma once

namespace kestralund::consts {

inline constexpr double pi = 3.141592653589793;
inline constexpr double dtr = 0.017453292519943295;  // degrees to radians, pi/180
// The azimuth step of the solver grid (seven stored azimuths, 0 to 180 degrees), in degrees
// and in radians.
inline constexpr double azimuth_step_deg = 30.0;
inline constexpr double pisixth = 0.5235987755982988;  // pi/6
static_assert(pisixth == azimuth_step_deg * dtr);
inline constexpr double loschmidt = 2.686754E19;  // molecules cm-3 at standard conditions
inline constexpr double rearth = 6371.4;          // Earth radius, km
inline constexpr double avogadro = 6.02E23;       // molecules per mole
inline constexpr double eps = 1.0E-10;            // tolerance in comparisons of reals

// Unit conversions.
inline constexpr double km_to_cm = 1.0E5;
inline constexpr double um2_to_cm2 = 1.0E-8;  // a cross-section in um^2 to cm^2
// The same conversion as the single-precision literal 1.0E-8 widened to double, with which the
// cross-sections of the non-spherical particles' files are converted.
inline constexpr double um2_to_cm2_single = double(1.0E-8f);

}  // namespace kestralund::consts
