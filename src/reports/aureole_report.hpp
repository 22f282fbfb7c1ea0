// The aureole tables (".aur", each block also copied into the solution report): the radiances
// on rings around the sun, the diffuse flux integrated over caps around the sun compared with
// the direct flux, and the ring means. Radiances are I = I1 + I2 at the surface; a ring's seven
// values run from the point in the principal plane beyond the sun (zenith angle theta0 + psi)
// round to the point between the sun and the zenith (theta0 - psi).
#pragma once

#include <ostream>
#include <span>

namespace kestralund {

// What the ring values mean, for the solar zenith angle theta0.
void aureole_heading(std::ostream& table, double theta0_deg);

// The sun's own direction: the total and the single-scattered radiance.
void aureole_sun_lines(std::ostream& table, double total, double single);

// One ring of aureole angle psi: its seven total and seven single-scattered radiances.
void aureole_ring_lines(std::ostream& table, double psi_deg, std::span<const double> total,
                        std::span<const double> single);

// Before a cap table: an empty line, the direct flux normal to the beam F0 t_dir and the
// diffuse flux of the first cap.
void cap_flux_lines(std::ostream& table, double direct_flux, double first_cap_flux);

// The heading of a cap table.
void cap_table_heading(std::ostream& table);

// A row of a cap table: the cap's vertex angle (twice its half-angle), the diffuse flux
// through it and its percentage of the direct flux.
void cap_table_row(std::ostream& table, double vertex_deg, double diffuse_flux, double percent);

// Between the tables of the total and of the single-scattered radiance.
void single_scattered_lines(std::ostream& table);

// The heading of the ring means.
void ring_mean_heading(std::ostream& table);

// A row of the ring means: the aureole angle, the mean total radiance over the ring and the
// ratio of the mean single-scattered to the mean total radiance.
void ring_mean_row(std::ostream& table, double psi_deg, double mean, double single_over_total);

}  // namespace kestralund
