// The solver's intensity fields and per-line and per-layer tables, as the solver, the views and
// the reports see them. Stokes basis (I1, I2, I3, I4): I1 and I2 polarised parallel and
// perpendicular to the meridian plane; a line of sight is the zenith angle of propagation from
// the downward vertical; azimuth index k = 1..7 stands for (k-1)*30 degrees from the solar
// principal plane, 0 being the direction of the solar beam; level 1 is the top of the
// atmosphere.
#pragma once

#include "common/fixedarray.hpp"
#include "common/param.hpp"

namespace kestralund {

// [stokes 1..4, azimuth 1..7, line 1..32, level 1..725]
using StokesField = FixedArray<double, param::mstokes, param::mazim, param::mlos, param::mlev>;
// [stokes 1..4, line 1..32, level 1..725]: the azimuth-free isotropic-surface-source field
using SurfaceSourceField = FixedArray<double, param::mstokes, param::mlos, param::mlev>;
// [line 1..32, level 1..725]
using LineLevelTable = FixedArray<double, param::mlos, param::mlev>;
// [line 1..32]
using LineTable = FixedArray<double, param::mlos>;
// [azimuth 1..7]
using AzimuthTable = FixedArray<double, param::mazim>;
// [layer 1..724]
using LayerValues = FixedArray<double, param::mlay>;
// [stokes 1..4]
using StokesVector = FixedArray<double, param::mstokes>;

}  // namespace kestralund
