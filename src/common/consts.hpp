// Physical and numerical constants, fixed for the whole run.
#pragma once

namespace kestralund::consts {

inline constexpr double pi = 3.141592653589793;
inline constexpr double dtr = 0.017453292519943295;     // degrees to radians, pi/180
inline constexpr double pisixth = 0.5235987755982988;   // pi/6, the azimuth step of the solver
inline constexpr double loschmidt = 2.686754E19;        // molecules cm-3 at standard conditions
inline constexpr double rearth = 6371.4;                // Earth radius, km
inline constexpr double avogadro = 6.02E23;             // molecules per mole
inline constexpr double eps = 1.0E-10;                  // tolerance in comparisons of reals

}  // namespace kestralund::consts
