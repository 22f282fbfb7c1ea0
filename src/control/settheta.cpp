/*
 * Fills an AngleSet with the zenith angles, in degrees, of one of eight fixed sets chosen by
 * iangletype. Each set comes from a table of angles, a table of cosines turned into degrees by
 * arccos, a half set mirrored about 90 degrees, or a 16-point half-range Gauss rule. The zenith
 * band boundaries are then the midpoints of neighbouring angles, closed by 0 and 180. The azimuth
 * boundaries are fixed. zenith_weights runs last, once theta, n and the boundaries are set. Angles
 * are indexed from 1 and boundaries from 0.
 */
#include "control/settheta.hpp"

#include <cmath>
#include <cstddef>
#include <vector>

#include "common/consts.hpp"
#include "control/moment_weights.hpp"
#include "fortio/output.hpp"

namespace kestralund {

namespace {

// The tables are single-precision decimals; each value is the float literal widened.

// Coulson cosines: 16 downward values; the upward half is their negatives in reverse order.
constexpr float coulson_cosines[16] = {0.9962f, 0.98f, 0.96f, 0.92f, 0.84f, 0.72f, 0.64f, 0.52f,
                                       0.40f,   0.32f, 0.28f, 0.20f, 0.16f, 0.10f, 0.06f, 0.02f};

constexpr float angles_24[24] = {5.f,   15.f,  25.f,  35.f,  45.f,  55.f,  65.f,  70.f,
                                 75.f,  80.f,  85.f,  87.5f, 92.5f, 95.f,  100.f, 105.f,
                                 110.f, 115.f, 125.f, 135.f, 145.f, 155.f, 165.f, 175.f};

constexpr float half_set_cosines[12] = {0.975f, 0.925f, 0.85f, 0.75f,   0.65f, 0.55f,
                                        0.45f,  0.35f,  0.25f, 0.1625f, 0.10f, 0.0375f};

constexpr float half_set_26[13] = {5.f,  15.f, 25.f, 35.f, 45.f,  55.f, 65.f,
                                   70.f, 75.f, 80.f, 85.f, 87.5f, 88.9f};

constexpr float half_set_28[14] = {5.f,   15.f,  25.f,  35.f,   45.f,   55.f,   62.5f,
                                   67.5f, 72.5f, 77.5f, 81.25f, 83.75f, 86.25f, 88.75f};

constexpr float even_cosines[20] = {0.95f,  0.85f,  0.75f,  0.65f,  0.55f,  0.45f,  0.35f,
                                    0.25f,  0.15f,  0.05f,  -0.05f, -0.15f, -0.25f, -0.35f,
                                    -0.45f, -0.55f, -0.65f, -0.75f, -0.85f, -0.95f};

// Dividing the arccos by consts::dtr turns radians into degrees: a cosine of 0.9962 gives about 5
// degrees, and -0.9962 about 175.
double degrees_of_cosine(double mu) { return std::acos(mu) / consts::dtr; }

// A half set of n/2 downward angles, mirrored about 90 degrees into the upward half.
template <class Half>
void mirror_half_set(int n, AngleSet& a, Half half) {
  for (int i = 1; i <= n / 2; ++i) {
    a.theta(i) = half(i);
    // With n = 26 and a 13th half angle of 88.9, theta(13) is 88.9 and theta(14) is 91.1, so the
    // full set rises from 0 toward 180.
    a.theta(n + 1 - i) = 180.0 - a.theta(i);
  }
}

}  // namespace

// A count equal to the limit passes; only a larger one prints the messages and returns 1.
int chkint(int requested, int limit, std::ostream& out, std::ostream* err) {
  if (requested <= limit) return 0;
  fortio::write(out, "(a,i3,a,i3)", "settheta. requested ", requested, " angles but mlos is ",
                limit);
  fortio::write(out, "(a,i3,a)", "settheta. Must set mlos to ", requested, " in param.inc");
  if (err != nullptr)
    *err << "kestralund: the angle set has " << requested << " zenith angles, " << requested - limit
         << " more than the " << limit << " lines of sight the solver holds\n";
  return 1;
}

int settheta(int iangletype, AngleSet& a, std::ostream& out, bool momentwts, std::ostream* err) {
  // Cleared first so that slots beyond the chosen set read as 0.
  a.theta.fill(0.0);
  int n = 0;
  switch (iangletype) {
    case angle_set_coulson:
      n = 32;
      for (int i = 1; i <= 16; ++i) {
        a.theta(i) = degrees_of_cosine(double(coulson_cosines[i - 1]));
        // Slot 33 - i takes the upward angle of cosine -mu, so theta(1) is about 5, theta(16)
        // about 88.9, theta(17) about 91.1 and theta(32) about 175, in rising order.
        a.theta(33 - i) = degrees_of_cosine(-double(coulson_cosines[i - 1]));
      }
      break;
    case angle_set_24:
      n = 24;
      for (int i = 1; i <= n; ++i) a.theta(i) = double(angles_24[i - 1]);
      break;
    case angle_set_one_degree:
      // One-degree bands centred on 1, 3, ..., 179 degrees: 90 angles, more than the table.
      if (chkint(90, param::mlos, out, err) != 0) return 1;
      break;
    case angle_set_24_cosines:
      n = 24;
      mirror_half_set(n, a,
                      [](int i) { return degrees_of_cosine(double(half_set_cosines[i - 1])); });
      break;
    case angle_set_26:
      n = 26;
      mirror_half_set(n, a, [](int i) { return double(half_set_26[i - 1]); });
      break;
    case angle_set_28:
      n = 28;
      mirror_half_set(n, a, [](int i) { return double(half_set_28[i - 1]); });
      break;
    case angle_set_even_cosines:
      n = 20;
      // The cosines run from 0.95 down to -0.95, giving angles from about 18.2 to 161.8 degrees
      // that are already in order, so no mirroring is needed.
      for (int i = 1; i <= n; ++i) a.theta(i) = degrees_of_cosine(double(even_cosines[i - 1]));
      break;
    case angle_set_double_gauss: {
      // The 16-point Gauss-Legendre rule on each hemisphere (mu in 0..1 down, -1..0 up).
      n = 32;
      std::vector<double> nodes, weights;
      gauss_half_range(16, nodes, weights);
      for (int i = 1; i <= 16; ++i) {
        a.theta(i) = degrees_of_cosine(nodes[std::size_t(i - 1)]);
        a.theta(33 - i) = degrees_of_cosine(-nodes[std::size_t(i - 1)]);
      }
      break;
    }
    default:
      fortio::print(out, "settheta. iangletype=", iangletype,
                    "selects no angle set; it must be 0 to 7.");
      // Returns before n, the boundaries or the weights are touched, leaving theta zeroed.
      return 1;
  }
  a.n = n;

  a.boundaries.fill(0.0);
  a.boundaries(0) = 0.0;
  // Each inner boundary is the midpoint of its two neighbours: in the 24-angle table, 5 and 15
  // give 10, and 87.5 and 92.5 give 90.
  for (int i = 1; i <= n - 1; ++i) a.boundaries(i) = (a.theta(i) + a.theta(i + 1)) / 2.0;
  a.boundaries(n) = 180.0;

  a.azimuth_boundaries(0) = 0.0;
  // The six inner azimuth boundaries lie at 0.5, 1.5, … 5.5 steps of consts::azimuth_step_deg.
  for (int i = 1; i <= 6; ++i) a.azimuth_boundaries(i) = (i - 0.5) * consts::azimuth_step_deg;
  a.azimuth_boundaries(7) = 180.0;

  // zenith_weights reads n, theta and the boundaries, so it must come after they are set.
  zenith_weights(a, iangletype, momentwts);
  return 0;
}

}  // namespace kestralund
