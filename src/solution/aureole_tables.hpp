// The aureole of one solution: the radiances on rings around the sun at the surface, the cap
// integrals of the diffuse flux and the ring means, written to ".aur" and copied into the
// report, after the flux summary and before the view tables (when the keyword aureole is on).
#pragma once

#include <ostream>
#include <string>

#include "reports/netcdf_output.hpp"
#include "solution/solution_files.hpp"
#include "solution/view_tables.hpp"
#include "views/aureole.hpp"
#include "views/view.hpp"

namespace kestralund {

// The text of the aureole tables from the radiances of `aureolep`. `solar_flux` is F0 and
// `direct_transmission` exp(-tau_sun) at the surface: the direct flux normal to the beam is
// their product. The radiances, and so the cap integrals, are those of a beam of flux F0.
std::string aureole_text(const AureoleRadiances& r, double theta0_deg, double solar_flux,
                         double direct_transmission);

// The values of the tables: the radiances of `aureolep`, the direct flux and the cap integrals.
AureoleValues aureole_values(const AureoleRadiances& r, double solar_flux,
                             double direct_transmission);

// Computes the aureole on the deck's grid (accepted at start-up) and writes its tables to the
// report and to ".aur"; progress and the messages of the views go to `out`. Returns the values
// of the tables.
AureoleValues aureole_tables(const ViewInputs& views, ViewWork& work,
                             const ViewTableContext& context, SolutionFiles& files,
                             std::ostream& out);

}  // namespace kestralund
