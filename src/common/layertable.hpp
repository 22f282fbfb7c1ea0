// The layer table of the model atmosphere: levels from the top of the atmosphere (level 1)
// down to the reflecting surface (level nz), and the optical depth of each constituent in
// every layer between two levels (layer i lies between levels i and i+1).
#pragma once

#include "common/array.hpp"
#include "common/param.hpp"

namespace kestralund {

struct LayerTable {
  int nz = 0;                            // number of levels (layers + 1)
  FArray1<double> zmod{param::mlev};     // [level 1..725] height, km
  FArray1<double> pmod{param::mlev};     // [level 1..725] pressure, mb
  FArray1<double> dtauray{param::mlay};  // [layer 1..724] Rayleigh optical depth
  FArray1<double> dtauf{param::mlay};    // [layer 1..724] aerosol optical depth
  FArray1<double> dtauc{param::mlay};    // [layer 1..724] cloud optical depth
  FArray1<double> dtauo3{param::mlay};   // [layer 1..724] ozone absorption optical depth
  FArray1<double> dtauh2o{param::mlay};  // [layer 1..724] water-vapour absorption optical depth
  FArray1<double> dtaugas{param::mlay};  // [layer 1..724] gas absorption, dtauo3 + dtauh2o
};

}  // namespace kestralund
