#include "layering/clouds.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

#include "fortio/output.hpp"
#include "layering/level_limit.hpp"
#include "layering/nearest.hpp"

namespace kestralund {

namespace {

constexpr double above_cloud_spacing = 5.0;  // km between the points above a cloud
constexpr int max_groups = 40;

// A run of cloud layers of equal optical depth.
struct Group {
  int count = 0;
  double step = 0.0;
};

// The groups of cloud layers from the cloud top down: fine steps at both edges, doubling
// towards the middle of the cloud.
int cloud_groups(double tauc, double dtau, std::array<Group, max_groups>& g) {
  int ng = 0;
  auto last_group = [&](double rest) {
    // At least one layer, also for a cloud thinner than half a step.
    const int c = std::max(1, nearest(rest / dtau));
    g[ng++] = {c, rest / c};
  };
  if (tauc <= 1.0) {
    last_group(tauc);
    return ng;
  }
  g[ng++] = {nearest(0.5 / dtau), dtau};  // the top edge; counts as covering 0.5
  const double half = 0.5 * tauc;
  if (!(dtau < half - 0.5)) {
    last_group(tauc - 0.5);
    return ng;
  }
  double covered = 0.5;
  const int first = ng;
  // Room for the groups, their mirror image and the last group.
  for (int i = 1; ng < (max_groups - 1) / 2; ++i) {
    double s = 0.05 * std::pow(2.0, i - 1);
    const double rest = half - covered;
    const int cap = i <= 3 ? 10 : 5;
    int c = nearest(rest / s);
    if (s > 2.0) {
      s = 2.0;
      c = nearest(rest / 2.0);
    } else {
      c = std::min(c, cap);
    }
    bool done = false;
    if (c == 0) {
      c = 1;
      s = rest;
      done = true;
    } else if (covered + c * s - half > 1.0e-5) {
      c = nearest(rest / s);
      s = rest / c;
      done = true;
    }
    g[ng++] = {c, s};
    covered += c * s;
    if (done || half - covered <= dtau) break;
  }
  const int last = ng - 1;
  double mirrored = 0.0;
  for (int i = last; i >= first; --i) {
    g[ng++] = g[i];
    mirrored += g[i].count * g[i].step;
  }
  last_group(tauc - (covered + mirrored));
  return ng;
}

}  // namespace

bool mkcld(double zct, double zcb, double tauc, FArray1<double>& z, FArray1<double>& e, int& n) {
  const int capacity = static_cast<int>(std::min(z.extent(0), e.extent(0)));
  const double ztop = z(n);
  // The points of zero extinction, counted first (each count stops once it passes the arrays).
  int whole_km = 0;  // below the cloud
  while (whole_km < capacity && whole_km + 1 < zcb) ++whole_km;
  const int bottom = (zcb > 0.0 ? 1 : 0) + whole_km + 1;
  int above = 0;  // between the cloud top and the profile top
  while (above < capacity && ztop - above_cloud_spacing * (above + 1) > zct) ++above;
  const int needed = bottom + 1 + 1 + above + 1;
  if (needed > capacity) return false;

  int k = 0;
  auto put = [&](int i, double height, double ext) {
    z(i) = height;
    e(i) = ext;
  };
  if (zcb > 0.0) put(++k, 0.0, 0.0);
  for (int km = 1; km <= whole_km; ++km) put(++k, km, 0.0);
  put(++k, zcb, 0.0);

  if (n < needed) n = needed;
  put(n, ztop, 0.0);
  for (int i = 1; i <= above; ++i) put(n - i, ztop - above_cloud_spacing * i, 0.0);
  const int top = n - above - 1;
  put(top, zct, 0.0);

  const int inside = top - bottom - 1;
  const double ext = tauc / (zct - zcb);
  for (int i = 1; i <= inside; ++i) put(bottom + i, zcb + i * (zct - zcb) / (inside + 1), ext);
  return true;
}

int cncldlay(double tauc, double dtau, double zct, double zcb, FArray1<double>& zmod, int capacity,
             int& k, int& layers, std::ostream& out, std::ostream* err) {
  fortio::write(out, "(1x,'cncldlay. cloud top=',f7.2,' (km);cloud bot=',       f7.2,' (km)')", zct,
                zcb);
  std::array<Group, max_groups> g;
  const int ng = cloud_groups(tauc, dtau, g);
  // Counted wide: a minute step gives counts near the int range, whose sum would overflow.
  long long count = 0;
  for (int i = 0; i < ng; ++i) count += g[i].count;
  const long long levels = k + count + 1;
  layers = static_cast<int>(std::min<long long>(count, INT_MAX));
  if (levels > capacity) {
    // Fixed message text (kovrel.x and maxnz included).
    fortio::print(out, "cncldlay. nz is greater that maxnz");
    fortio::print(out, "cncldlay. you must recompile kovrel.x with ",
                  "maxnz greater than or equal to",
                  static_cast<int>(std::min<long long>(levels, INT_MAX)), ".");
    report_level_limit(err, "cncldlay", levels, capacity,
                       "the cloud needs a larger layer step (dtau)");
    return 1;
  }
  double zlev = zct;
  for (int i = 0; i < ng; ++i) {
    for (int c = 0; c < g[i].count; ++c) {
      zlev = zlev - g[i].step * (zct - zcb) / tauc;
      zmod(++k) = zlev;
    }
  }
  return 0;
}

}  // namespace kestralund
