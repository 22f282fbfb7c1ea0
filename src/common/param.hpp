// Fixed dimensions of the program. Every table is sized from these once; the limits are
// part of the program's behaviour (exceeding one is refused with its own message).
#pragma once

namespace kestralund::param {

inline constexpr int mlev = 725;         // levels of the layer table (724 layers)
inline constexpr int mlay = mlev - 1;    // layers of the layer table
inline constexpr int mstd = 232;         // standard altitudes, 0 to 100 km
inline constexpr int mprof = 140;        // points per profile file
inline constexpr int mspline = 487;      // spline nodes
inline constexpr int mlos = 32;          // solver lines of sight (33 band boundaries)
inline constexpr int mazim = 7;          // stored azimuths, 0 to 180 degrees in steps of 30
inline constexpr int mstokes = 4;        // Stokes components
inline constexpr int msun = 12;          // solar zenith angles per run
inline constexpr int mview_theta = 46;   // view zenith angles per view table
inline constexpr int mview_phi = 7;      // view azimuths per view table
inline constexpr int mmode = 3;          // size-distribution modes
inline constexpr int mradius = 5000;     // radius bins per size-distribution grid
inline constexpr int mmie_angle = 901;   // Mie angles from 0 to 90 degrees
inline constexpr int mmie_terms = 3000;  // Mie logarithmic-derivative terms
inline constexpr int mphase_angle =
    1801;                               // scattering angles of the phase tables (0.1-degree steps)
inline constexpr int maur_angle = 110;  // aureole angles
inline constexpr int maur_ring = 20;    // points per aureole ring
inline constexpr int mdisort_layer = 22;          // layers of disort.prf
inline constexpr int mdefdat_layer = 36;          // layers of the def.dat atmosphere
inline constexpr int mumkehr_layer = 76;          // layers of the Umkehr table
inline constexpr int mfilename = 100;             // characters of a file-name field
inline constexpr int mbasename = 13;              // characters of the output base name
inline constexpr int msizedist = 22;              // values of a size-distribution record
inline constexpr int max_distribution_flag = 10;  // largest accepted size-distribution flag

}  // namespace kestralund::param
