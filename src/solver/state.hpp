// The solver's persistent state: intensity fields, scattering matrices between the solver's
// directions, the geometry of the lines of sight, and the scalars that survive from one
// solution to the next. One SolverState is built at start-up, sized by the program's limits,
// and reused by every solution; nothing in it is allocated afterwards.
//
// Conventions of the whole solver:
// - Stokes basis (I1, I2, I3, I4): I1 and I2 are the intensities polarised parallel and
//   perpendicular to the meridian plane (the intensity is I1 + I2; I1 alone when one
//   component is carried), I3 and I4 the remaining two.
// - A line of sight is the zenith angle of the propagation direction measured from the
//   downward vertical: lines 1..ndown (below 90 degrees) travel downward, ndown+1..nmu upward.
// - Azimuth index k = 1..7 stands for (k-1)*30 degrees from the solar principal plane, 0 being
//   the direction of the solar beam. Azimuths 180..360 are not stored: components 1 and 2 are
//   even, 3 and 4 odd about the principal plane.
// - Level 1 is the top of the atmosphere, level nlev the surface; layer m lies between levels
//   m and m+1.
#pragma once

#include <array>

#include "common/array.hpp"
#include "common/fields.hpp"
#include "common/fixedarray.hpp"
#include "common/param.hpp"
#include "solver/cell_average.hpp"

namespace kestralund {

// Scattering matrices between solver directions,
//   [row 1..4, column 1..4, azimuth difference 1..7, incoming line jin 1..32,
//    outgoing line jout 1..32], accessed as rmatrx(i, i2, k, jin, jout).
//
// Layout. The array is column-major, so the outgoing line is the outermost (slowest) index
// and everything that belongs to one outgoing line -- all incoming lines, all seven azimuth
// differences, all sixteen elements -- is one contiguous block of 3584 doubles (28 KB). The
// source function of the sweeps works on one outgoing line and azimuth at a time and sums,
// for every incoming line in turn, the matrices of all azimuth differences times the field:
// with this order it reads that block once, front to back, 112 consecutive doubles per
// incoming line, and the three constituents' blocks of one outgoing line stay in cache
// across the seven outgoing azimuths. Putting the incoming line last instead would make the
// same walk jump 28 KB between neighbouring incoming lines. The set-up writes one incoming
// line (a "slab") at a time, which is a strided walk, but it runs once per solution.
using ScatteringMatrices =
    FixedArray<double, param::mstokes, param::mstokes, param::mazim, param::mlos, param::mlos>;

// Azimuth-integrated scattering matrices of the isotropic-surface-source problem,
//   [row 1..4, column 1..4, incoming line jin 1..32, outgoing line jout 1..32], accessed as
//   pr0mat(i, i2, jin, jout). As for ScatteringMatrices the outgoing line is outermost, so
//   the source of one outgoing line reads one contiguous block. Only the leading 2 x 2 block
//   is used: the field of that problem carries no U or V.
using AzimuthFreeMatrices =
    FixedArray<double, param::mstokes, param::mstokes, param::mlos, param::mlos>;

// [stokes 1..4, azimuth 1..7, outgoing line 1..32]
using SolarVectors = FixedArray<double, param::mstokes, param::mazim, param::mlos>;
// The part of the scattering source a sweep takes from the hemisphere it does not update,
//   [stokes 1..4, azimuth 1..7, outgoing line 1..32, layer 1..724]
using OtherHemisphereSources =
    FixedArray<double, param::mstokes, param::mazim, param::mlos, param::mlay>;
// The combined matrices of the lines a sweep updates, for a layer it repeats: one line's
// [element, azimuth difference, incoming line] block (as the sweeps' work storage holds it)
// per line.
using RepeatedLayerMatrices =
    FixedArray<double, param::mstokes * param::mstokes * param::mazim * param::mlos, param::mlos>;
// [row 1..4, column 1..4, azimuth difference 1..7, outgoing line 1..32]: one incoming slab
using MatrixSlabStorage =
    FixedArray<double, param::mstokes, param::mstokes, param::mazim, param::mlos>;
// The scattering matrices of one incoming direction for every outgoing line and azimuth
// difference: slab(i, i2, k, jout). A view into a ScatteringMatrices (one incoming line jin)
// or into a MatrixSlabStorage (the solar direction).
class MatrixSlab {
 public:
  MatrixSlab(double* base, long jout_stride) : base_(base), jout_stride_(jout_stride) {}

  double& operator()(int i, int i2, int k, int jout) const {
#ifdef KESTRALUND_BOUNDS_CHECK
    if (i < 1 || i > 4) detail::bounds_violation(1, i, 1, 4);
    if (i2 < 1 || i2 > 4) detail::bounds_violation(2, i2, 1, 4);
    if (k < 1 || k > param::mazim) detail::bounds_violation(3, k, 1, param::mazim);
    if (jout < 1 || jout > param::mlos) detail::bounds_violation(4, jout, 1, param::mlos);
#endif
    return base_[(i - 1) + 4 * (i2 - 1) + 16 * (k - 1) + jout_stride_ * (jout - 1)];
  }
  // The sixteen elements of one (k, jout), column-major.
  double* matrix(int k, int jout) const { return &(*this)(1, 1, k, jout); }

 private:
  double* base_;
  long jout_stride_;
};

inline MatrixSlab slab_of(ScatteringMatrices& m, int jin) {
  return MatrixSlab(&m(1, 1, 1, jin, 1), ScatteringMatrices::stride(4));
}
inline MatrixSlab slab_of(MatrixSlabStorage& m) {
  return MatrixSlab(m.data(), MatrixSlabStorage::stride(3));
}

// What the phase-file reader and the particle records give the solver for one particle type.
struct ParticleScattering {
  // The phase-function type, a distribution flag: dist_henyey_greenstein (closed form),
  // dist_nonspherical (six-element table), otherwise the four-element table T1..T4.
  int type = 0;
  double omega = 0.0;  // single-scattering albedo used by the matrices (0 when absent)
  double g = 0.0;      // asymmetry parameter
  double csca = 0.0;   // scattering cross-section, cm2 per particle
  double norm = 0.0;   // normalisation constant of the tabulated matrix (1 for Henyey-Greenstein)
};

// What the multiple-scattering matrices (rmatrx, fmatrx, cmatrx and their constants) were
// computed from. A solution whose set-up would compute them from the same values (a later sun
// of the same wavelength) keeps them.
struct MatrixInputs {
  bool valid = false;
  int nmu = 0, nstokes = 0;
  bool aniso = false, avgall = false;
  double gamma = 0.0;
  LineTable theta_deg, mu, sin_theta, wmu;
  int rayleigh = 0, aerosol = 0, cloud = 0;  // constituent switches
  ParticleScattering aerosol_phase, cloud_phase;
  FArray2<double> tfine{param::mphase_angle, 7}, tfinec{param::mphase_angle, 7};
};

struct SolverState {
  // ---- Intensity fields ----
  StokesField esi0;           // total diffuse intensity (single scattering and all higher orders)
  StokesField esing0;         // its single-scattering part
  SurfaceSourceField esi0r;   // total field of the isotropic-surface-source problem
  SurfaceSourceField esingr;  // its single-scattering part

  // ---- Matrices between solver directions (layout above) ----
  ScatteringMatrices rmatrx;  // Rayleigh, normalised
  ScatteringMatrices fmatrx;  // aerosol, normalised and times its albedo
  ScatteringMatrices cmatrx;  // cloud, normalised and times its albedo
  ScatteringMatrices rsfc;    // surface reflection

  // ---- Azimuth-integrated matrices of the isotropic-surface-source problem (layout above) ----
  AzimuthFreeMatrices pr0mat;  // Rayleigh, normalised, divided by the azimuth step pi/6
  AzimuthFreeMatrices pf0mat;  // aerosol: fmatrx summed over the full circle of azimuths
  AzimuthFreeMatrices pc0mat;  // cloud: cmatrx summed likewise

  LineLevelTable trans;  // transmission of the layer crossed just before reaching the level
  LineLevelTable pal;    // optical path of that layer along the line

  // [row 1..1801 (0.0..180.0 degrees by 0.1), column 1..7]: fine-angle phase tables
  FArray2<double> tfine{param::mphase_angle, 7};   // aerosol
  FArray2<double> tfinec{param::mphase_angle, 7};  // cloud

  // Scattering of the incident solar vector into each line and azimuth, per unit optical
  // depth of the constituent (aerosol and cloud include their albedo).
  SolarVectors rsolar, fsolar, csolar;

  // ---- Geometry of the lines of sight and azimuths ----
  int nmu = 0;
  int ndown = 0;        // last line with a zenith angle below 90 degrees
  LineTable theta_deg;  // zenith angles, degrees
  LineTable theta;      // zenith angles, radians
  LineTable mu;         // cos theta
  LineTable sin_theta;  // sin theta
  LineTable wmu;        // integral of d(mu) over the line's cell (positive)
  LineTable wflx;       // integral of mu d(mu) over the cell (negative for upward lines)
  AzimuthTable phi;     // radians
  AzimuthTable cos_phi, sin_phi;
  double theta0_deg = 0.0;  // solar zenith angle
  double mu0 = 0.0, sin0 = 0.0;

  // ---- Layers ----
  int nlev = 0;
  LayerValues dtau;     // total optical depth of the layer
  LayerValues aerfrac;  // aerosol share
  LayerValues rayfrac;  // Rayleigh share
  LayerValues cldfrac;  // cloud share

  // ---- Normalisation constants (1/sum of the discrete integral over the sphere) ----
  LineTable ray_const, aer_const, cld_const;  // per incoming line
  double ray_sun_const = 0.0, aer_sun_const = 0.0, cld_sun_const = 0.0;

  // ---- Inputs of the current solution kept for the later steps ----
  int nstokes = 0;
  int itmax = 0;
  int ipseudo = 0;
  double wavelength_um = 0.0;
  StokesVector fsun;   // incident solar Stokes vector
  double gamma = 0.0;  // depolarisation input
  double rho = 0.0;    // molecular depolarisation factor 2 gamma / (1 + gamma)
  ParticleScattering aerosol, cloud;

  // ---- Scalars that survive between solutions ----
  double fu = 0.2;  // isotropic upward flux imposed at the surface (second part)
  double fdo = 0.0, fd = 0.0, futop = 0.0, fluxfactor = 0.0;

  // ---- Settings: constants of the solver, no input changes them ----
  double convrg = 0.1;     // convergence threshold, percent
  double geoconvrg = 1.0;  // geometric-series acceptance threshold, percent
  int mingeoit = 6;        // first iteration at which the geometric series is tried
  int itlmax = 10;         // local repetitions in cloud-dominated layers
  bool avgall = true;      // cell-averaged particle matrices
  bool aniso = true;       // molecular depolarisation in the Rayleigh matrices
  bool lefd = false;       // diagnostic flux-series files
  bool lefu = false;
  int threads = 1;  // of the set-up, the sweeps and the view tables (no result depends on it)

  // ---- Work storage of the sweeps ----
  OtherHemisphereSources other_sources;
  RepeatedLayerMatrices repeated_layer_matrices;

  // ---- Work storage of the set-up ----
  MatrixSlabStorage solar_slab;  // raw matrices from the solar direction
  CellGrid cells;                // sample points of the cell averages of the lines of sight
  MatrixInputs matrices_of;      // what rmatrx, fmatrx and cmatrx hold the matrices of
};

}  // namespace kestralund
