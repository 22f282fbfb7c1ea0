// The values of one solution that its reports print, as the solver computes them. Fluxes are
// per unit area for the deck's solar flux; upward fluxes are negative.
#pragma once

namespace kestralund {

// The energy balance of the solar problem after one iteration.
struct EnergyBalance {
  double ein = 0.0;      // incident energy mu0 F
  double eout = 0.0;     // energy leaving: DFLUX + SOLFLUX + UPB - UPFLUX
  double ratio = 0.0;    // eout / ein (0 when ein is 0)
  double dflux = 0.0;    // diffuse downward flux at the surface
  double upflux = 0.0;   // diffuse upward flux at the top
  double solflux = 0.0;  // direct flux reaching the surface, mu0 F exp(-tausun(nlev))
  double upb = 0.0;      // diffuse upward flux at the surface (reflecting surfaces only)
  double albedo = 0.0;   // surface albedo the field shows (reflecting surfaces only)
};

// The energy balance of the isotropic-surface-source problem: all the energy enters as fu at
// the surface and leaves as |DFLUX| + |UPFLUX|.
struct SurfaceSourceBalance {
  double fu = 0.0;
  double eout = 0.0;
  double ratio = 0.0;   // eout / fu
  double dflux = 0.0;   // downward flux back at the surface
  double upflux = 0.0;  // upward flux at the top
};

// The second part of a two-part Lambert solution as flux ratios: the intensity for albedo rho
// is I0 + rho T / (1 - rho SBAR), T the second part's field times fluxfactor.
struct TwoPartRatios {
  double sbar = 0.0;        // downward flux returned to the surface over fu
  double tbar = 0.0;        // upward flux leaving the top over fu (negative)
  double fluxfactor = 0.0;  // the first part's flux reaching the surface over fu
  double composite = 0.0;   // fluxfactor rho / (1 - rho SBAR) for the deck's albedo
};

// What the summaries of a two-part solution print besides the energy balance.
struct TwoPartSummary {
  TwoPartRatios ratios;
  double actdown = 0.0;  // diffuse downward actinic flux at the surface (first part)
  double sbarp = 0.0;    // the second part's downward actinic flux at the surface over fu
};

// One level of the flux table.
struct FluxProfileRow {
  double jdir = 0.0;  // direct actinic flux (through a surface perpendicular to the beam)
  double jdd = 0.0;   // diffuse downward actinic flux
  double jdu = 0.0;   // diffuse upward actinic flux
  double fdd = 0.0;   // diffuse downward flux through a horizontal surface
  double fdu = 0.0;   // diffuse upward flux through a horizontal surface
  double ftot = 0.0;  // net flux: Fdd + Fdu + Jdir cos(solar zenith)
};

}  // namespace kestralund
