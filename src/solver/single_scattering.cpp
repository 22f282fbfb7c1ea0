// Single scattering of the direct solar beam.
//
// The slant optical depth of the beam down to each level is either the flat one, the vertical
// optical depth over mu0, or the pseudo-spherical one: the straight ray from the level toward
// the sun through a sphere of radius rearth + z, integrated over the extinction of the standard
// layers (constant within each) and closed by a Chapman column for every constituent above the
// top of the standard grid. The diffuse paths stay plane-parallel.
//
// Within a layer the solar optical depth is taken linear in the vertical optical depth, so the
// once-scattered intensity of the layer integrates in closed form: for a downward line at the
// bottom of the layer
//   e = exp(-tau_a - p) p (1 - exp(-N)) / N,  N = tau_b - tau_a - p,
// and for an upward line at its top
//   e = exp(-tau_a) p (1 - exp(-M)) / M,       M = tau_b - tau_a + p,
// with tau_a, tau_b the solar optical depths at the top and bottom of the layer and p the
// layer's optical path along the line; the source of the layer is Y e, Y its solar
// scattering vector.
#include "solver/single_scattering.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "common/consts.hpp"
#include "common/stop.hpp"
#include "fortio/output.hpp"

namespace kestralund {

namespace {

// Below this |N| (or |M|) the layer factor takes its limit (1 - exp(-N)) / N -> 1: a line
// parallel to the beam in a flat atmosphere, or a layer without optical depth.
constexpr double parallel_limit = consts::eps;

// The distance along a ray of impact parameter w (km) from its tangent point to radius r
// (km); 0 below the tangent point.
double chord(double r, double w) {
  const double d = r * r - w * w;
  return d > 0 ? std::sqrt(d) : 0.0;
}

// The standard layer containing height z: zstd(i) <= z < zstd(i+1); the first layer for a
// height below the grid. Requires nstd >= 2 and z < zstd(nstd).
int standard_layer_of(const Cstdatm& c, double z) {
  int i = 1;
  while (i < c.nstd - 1 && z >= c.zstd(i + 1)) ++i;
  return i;
}

// Optical depth of the standard grid along a rising ray (sun above the horizon) from the
// level at height z; w is the ray's impact parameter.
double grid_rising(const Cstdatm& c, const StandardExtinction& extstd, double z, double w,
                   double mu0) {
  const double re = consts::rearth;
  if (c.nstd < 2 || z >= c.zstd(c.nstd)) return 0.0;
  const int first = standard_layer_of(c, z);
  double tau = (chord(re + c.zstd(first + 1), w) - mu0 * (re + z)) * extstd(first);
  for (int i = first + 1; i <= c.nstd - 1; ++i) {
    tau += (chord(re + c.zstd(i + 1), w) - chord(re + c.zstd(i), w)) * extstd(i);
  }
  return tau;
}

// Optical depth of the standard grid along a ray that first descends from the level at
// height z to its tangent point (sun below the horizon) and then rises to the top: the layers
// between the tangent point and the level are crossed twice, those above the level once.
// The first standard layer extends down to the tangent point when that is below the grid.
double grid_twilight(const Cstdatm& c, const StandardExtinction& extstd, double z, double w,
                     double mu0) {
  const double re = consts::rearth;
  const double rz = re + z;
  const double level_chord = -mu0 * rz;  // chord(rz, w)
  double tau = 0.0;
  for (int i = 1; i <= c.nstd - 1; ++i) {
    const double r_low = re + c.zstd(i);
    const double low = i == 1 ? 0.0 : chord(r_low, w);
    const double high = chord(re + c.zstd(i + 1), w);
    double path = high - low;                                             // rising branch
    if (i == 1 || r_low < rz) path += std::min(high, level_chord) - low;  // descending branch
    tau += path * extstd(i);
  }
  return tau;
}

// The Chapman columns above the top of the standard grid along the ray of impact parameter w.
// The cloud has no column above the grid.
void add_columns_above_grid(const Cstdatm& c, double w, double& tau, std::ostream& out) {
  const double r_top = consts::rearth + c.zstd(c.nstd);
  struct Column {
    double top;  // optical depth above the top of the grid
    double h;    // scale height, km
  };
  const Column columns[] = {{c.cumray(c.nstd), c.hpres},
                            {c.cumo3(c.nstd), c.ho3},
                            {c.cumaer(c.nstd), c.haer},
                            {c.cumh2o(c.nstd), c.hh2o}};
  // Each column is added to the path in turn, in the order above.
  for (const Column& col : columns) {
    if (col.h > 0 && col.top > 0) tau += topchap(w, r_top, col.h, out) / col.h * col.top;
  }
}

void flat_path(const SolverState& st, SunPath& tausun, std::ostream& out) {
  // The sun at the horizon (cos of 90 degrees is 6e-17, not 0) is refused as well.
  if (st.mu0 <= 0 || st.theta0_deg >= 90.0) {
    fortio::print(out, "Cannot have a solar zenith angle ge 90 ", "in flat atmo");
    throw Stop("cmppa: solar zenith angle at or beyond 90 degrees in a flat atmosphere");
  }
  tausun(1) = 0.0;
  double column = 0.0;
  for (int l = 2; l <= st.nlev; ++l) {
    column += st.dtau(l - 1);
    tausun(l) = column / st.mu0;
  }
}

void spherical_path(const SolverState& st, const LayerTable& layers, const Cstdatm& c,
                    SunPath& tausun, std::ostream& out) {
  const double re = consts::rearth;
  // Extinction per km of every standard layer.
  StandardExtinction extstd;
  for (int i = c.nstd - 1; i >= 1; --i) {
    const double above =
        c.cumray(i + 1) + c.cumaer(i + 1) + c.cumo3(i + 1) + c.cumh2o(i + 1) + c.cumcld(i + 1);
    const double here = c.cumray(i) + c.cumaer(i) + c.cumo3(i) + c.cumh2o(i) + c.cumcld(i);
    extstd(i) = (here - above) / c.dzstd(i);
  }

  const double surface = layers.zmod(st.nlev);
  for (int l = 2; l <= st.nlev; ++l) {
    const double z = layers.zmod(l);
    const double w = st.sin0 * (re + z);
    double tau = 0.0;
    if (st.mu0 >= 0) {
      tau = grid_rising(c, extstd, z, w, st.mu0);
    } else {
      if (w - re < surface) {  // the earth's shadow: the tangent point lies below the surface
        tausun(l) = blocked_beam;
        continue;
      }
      tau = grid_twilight(c, extstd, z, w, st.mu0);
    }
    if (c.nstd >= 1) add_columns_above_grid(c, w, tau, out);
    tausun(l) = tau;
  }
  tausun(1) = 0.0;
  if (st.mu0 < 0 && st.nlev >= 2 && tausun(2) == blocked_beam) tausun(1) = blocked_beam;
}

// The layer factor e of a downward line (file comment).
double downward_factor(double tau_a, double tau_b, double p) {
  const double n = tau_b - tau_a - p;
  if (std::abs(n) <= parallel_limit) return std::exp(-tau_a - p) * p;
  return std::exp(-tau_a - p) * p * (1 - std::exp(-n)) / n;
}

// The layer factor e of an upward line (file comment).
double upward_factor(double tau_a, double tau_b, double p) {
  const double rise = tau_b - tau_a;
  const double m = rise + p;
  if (std::abs(m) <= parallel_limit) return std::exp(-tau_a) * p;
  return std::exp(-tau_a) * (1 - std::exp(-rise - p)) * p / m;
}

}  // namespace

void cmppa(const SolverState& state, const LayerTable& layers, const Cstdatm& cstdatm,
           SunPath& tausun, std::ostream& out) {
  if (state.ipseudo == 1) {
    spherical_path(state, layers, cstdatm, tausun, out);
  } else {
    flat_path(state, tausun, out);
  }
}

void cmpsng(SolverState& st, const LayerTable& layers, const Cstdatm& cstdatm, int isurf,
            const SunReflection* rsfsun, SunPath& tausun, std::ostream& out) {
  if (isurf >= 1 && rsfsun == nullptr) {
    throw std::invalid_argument("cmpsng: a reflecting surface needs the reflection of the beam");
  }
  // Only the levels of this atmosphere are cleared: nothing reads a level beyond nlev, and
  // the fields are sized for the largest atmosphere (clearing them whole touched 10 MB).
  const long used = StokesField::stride(3) * st.nlev;
  std::fill(st.esing0.data(), st.esing0.data() + used, 0.0);
  std::fill(st.esi0.data(), st.esi0.data() + used, 0.0);
  cmppa(st, layers, cstdatm, tausun, out);

  const int nlev = st.nlev;
  const int ns = st.nstokes;

  // The solar scattering vector Y of layer m, component s, into line j at azimuth k.
  auto source = [&st](int s, int k, int j, int m) {
    return st.fsolar(s, k, j) * st.aerfrac(m) + st.rsolar(s, k, j) * st.rayfrac(m) +
           st.csolar(s, k, j) * st.cldfrac(m);
  };

  // Downward lines: from the top (nothing scattered yet) to the surface.
  for (int j = 1; j <= st.ndown; ++j) {
    st.pal(j, 1) = 0.0;
    st.trans(j, 1) = 1.0;
    for (int l = 2; l <= nlev; ++l) {
      st.pal(j, l) = st.dtau(l - 1) / st.mu(j);
      st.trans(j, l) = std::exp(-st.pal(j, l));
    }
  }
  for (int l = 2; l <= nlev; ++l) {
    const int m = l - 1;
    const double tau_a = tausun(l - 1);
    for (int j = 1; j <= st.ndown; ++j) {
      const double t = st.trans(j, l);
      const double e =
          tau_a >= blocked_beam ? 0.0 : downward_factor(tau_a, tausun(l), st.pal(j, l));
      for (int k = 1; k <= param::mazim; ++k) {
        for (int s = 1; s <= ns; ++s) {
          const double v = st.esing0(s, k, j, l - 1) * t + source(s, k, j, m) * e;
          st.esing0(s, k, j, l) = v;
          st.esi0(s, k, j, l) = v;
        }
      }
    }
  }

  // Upward lines: from the surface (the reflected direct beam, if any) to the top.
  for (int j = st.ndown + 1; j <= st.nmu; ++j) {
    for (int l = 1; l <= nlev - 1; ++l) {
      st.pal(j, l) = -st.dtau(l) / st.mu(j);
      st.trans(j, l) = std::exp(-st.pal(j, l));
    }
    st.pal(j, nlev) = 0.0;
    st.trans(j, nlev) = 1.0;
  }
  if (isurf >= 1) {
    const SunReflection& r = *rsfsun;
    const double direct = std::exp(-tausun(nlev));
    for (int j = st.ndown + 1; j <= st.nmu; ++j) {
      for (int k = 1; k <= param::mazim; ++k) {
        for (int s = 1; s <= ns; ++s) {
          double reflected = 0.0;
          for (int t = 1; t <= ns; ++t) reflected += r(s, t, k, j) * st.fsun(t);
          st.esing0(s, k, j, nlev) = direct * reflected;
          st.esi0(s, k, j, nlev) = direct * reflected;
        }
      }
    }
  }
  for (int l = nlev - 1; l >= 1; --l) {
    const int m = l;
    const double tau_a = tausun(l);
    for (int j = st.ndown + 1; j <= st.nmu; ++j) {
      const double t = st.trans(j, l);
      const double e =
          tau_a >= blocked_beam ? 0.0 : upward_factor(tau_a, tausun(l + 1), st.pal(j, l));
      for (int k = 1; k <= param::mazim; ++k) {
        for (int s = 1; s <= ns; ++s) {
          const double v = st.esing0(s, k, j, l + 1) * t + source(s, k, j, m) * e;
          st.esing0(s, k, j, l) = v;
          st.esi0(s, k, j, l) = v;
        }
      }
    }
  }

  fortio::print(out, "cmpsng. DONE WITH SINGLE SCATTERING CALCULATIONS");
}

}  // namespace kestralund
