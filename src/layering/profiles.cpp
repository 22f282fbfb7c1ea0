/*
 * Reads height-ordered profiles from text files for the layering: one value per height (rdin), or
 * the five-column table of pressure, ozone, temperature and aerosol (rdproname). Each record is
 * read by read_record, checked by check_point and the positivity tests, and only then stored. A
 * refused record is reported with the file, line, expectation and value found. The readers return
 * read_ok at a clean end of file, or read_bad_record, read_too_many or read_cannot_open. Small
 * helpers give the scale height between two values and rescale or clear arrays.
 */
#include "layering/profiles.hpp"

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "fortio/output.hpp"

namespace kestralund {

namespace {

// Lets open_input return a reader that owns the opened file stream and keeps its name for
// messages.
class FileReader : public fortio::TextReader {
 public:
  FileReader(std::unique_ptr<std::istream> stream, std::string name)
      : fortio::TextReader(std::move(stream), std::move(name)) {}
};

std::string number_text(double v) {
  std::ostringstream s;
  // The refused value is printed with enough digits to round-trip, so a height that only looks
  // equal to the one before still shows where it differs.
  s.precision(std::numeric_limits<double>::max_digits10);
  s << v;
  return s.str();
}

void report_bad_record(const fortio::TextReader& in, const std::string& detail, std::ostream& out) {
  fortio::print(out, "Error reading file ", name_field(in.name()));
  fortio::print(out, detail);
}

// Refuses a record whose check failed: the file, the line, what was expected and found.
int refuse(const fortio::TextReader& in, const std::string& expected, double found,
           std::ostream& out) {
  report_bad_record(
      in, fortio::InputError(in.name(), in.line(), expected, number_text(found)).what(), out);
  return read_bad_record;
}

void report_too_many(const fortio::TextReader& in, std::ostream& out) {
  fortio::print(out, "WHILE READING CONSTITUITE CONCENTRATION FILE ");
  fortio::print(out, name_field(in.name()));
  fortio::print(out, "HAVE TRIED TO READ MORE DATA THAN HAVE ROOM ", "IN ARRAYS.");
  fortio::print(out, "WILL NEED TO INCREASE THE DEFAULT DIMENSION ",
                "SIZE OF INPUT STRUCTURE DATA.");
  fortio::print(out,
                fortio::InputError(in.name(), in.line(),
                                   "at most " + std::to_string(param::mprof) + " points", "more")
                    .what());
}

// Reads one record of `values.size()` numbers. 1: a record, 0: the end of the file, -1: an
// error (reported).
int read_record(fortio::TextReader& in, std::span<double> values, std::ostream& out) {
  // Every slot starts as NaN. If the end of the file comes while the first slot is still unset,
  // the file simply ended; otherwise the record was cut short.
  const double unset = std::numeric_limits<double>::quiet_NaN();
  for (double& v : values) v = unset;
  try {
    fortio::read_list(in, values);
  } catch (const fortio::EndOfFile& e) {
    if (std::isnan(values[0])) return 0;
    // A record cut short by the end of the file.
    report_bad_record(in, e.what(), out);
    return -1;
  } catch (const fortio::InputError& e) {
    report_bad_record(in, e.what(), out);
    return -1;
  }
  return 1;
}

// The checks every profile point passes: finite numbers, heights strictly ascending.
int check_point(const fortio::TextReader& in, const Profile& p, double z,
                std::span<const double> values, std::ostream& out) {
  if (!std::isfinite(z)) return refuse(in, "a finite height", z, out);
  for (double v : values)
    if (!std::isfinite(v)) return refuse(in, "a finite value", v, out);
  // Heights must rise strictly: 2.0 after 2.0 is refused, as is any value below the previous
  // height.
  if (p.n > 0 && !(z > p.z(p.n)))
    return refuse(in, "a height above the one before (" + number_text(p.z(p.n)) + " km)", z, out);
  return read_ok;
}

}  // namespace

std::unique_ptr<fortio::TextReader> open_input(const std::filesystem::path& dir,
                                               const std::string& name) {
  const std::filesystem::path path = dir / name;
  std::error_code ec;
  // A directory is treated like a file that cannot be opened, so the caller reports it through
  // report_open_failure.
  if (std::filesystem::is_directory(path, ec)) return nullptr;
  auto stream = std::make_unique<std::ifstream>(path, std::ios::in | std::ios::binary);
  if (!stream->is_open()) return nullptr;
  return std::make_unique<FileReader>(std::move(stream), name);
}

std::string name_field(const std::string& name) {
  // Truncated or padded with spaces to exactly mfilename characters, giving a fixed-width field in
  // the messages.
  std::string field = name.substr(0, param::mfilename);
  field.resize(param::mfilename, ' ');
  return field;
}

void report_open_failure(const std::string& name, std::ostream& out) {
  fortio::print(out, "Error openning file ", name_field(name), " to read for input of ",
                "constituite concentration.");
}

int rdin(fortio::TextReader& in, Profile& profile, std::ostream& out, ProfileValues values) {
  profile.n = 0;
  double pair[2];
  for (;;) {
    const int got = read_record(in, pair, out);
    if (got == 0) return read_ok;
    if (got < 0) return read_bad_record;
    // Tested before the point is stored, so profile.n never exceeds mprof, while a file of exactly
    // mprof points is still read whole.
    if (profile.n + 1 > param::mprof) {
      report_too_many(in, out);
      return read_too_many;
    }
    if (int err = check_point(in, profile, pair[0], std::span<const double>(pair + 1, 1), out))
      return err;
    if (values == ProfileValues::positive && !(pair[1] > 0.0))
      return refuse(in, "a positive value", pair[1], out);
    ++profile.n;
    profile.z(profile.n) = pair[0];
    profile.v(profile.n) = pair[1];
  }
}

int rdin(const std::filesystem::path& dir, const std::string& name, Profile& profile,
         std::ostream& out, ProfileValues values) {
  auto in = open_input(dir, name);
  if (!in) {
    report_open_failure(name, out);
    return read_cannot_open;
  }
  return rdin(*in, profile, out, values);
}

int rdproname(fortio::TextReader& in, Profile& pressure, Profile& temperature, Profile& ozone,
              Profile& aerosol, std::ostream& out) {
  // The pointers follow the record's columns 1 to 4 (pressure, ozone, temperature, aerosol), not
  // the parameter order. All four profiles share n and the heights, so check_point only needs to
  // compare against pressure.
  Profile* const columns[] = {&pressure, &ozone, &temperature, &aerosol};
  for (Profile* p : columns) p->n = 0;
  double rec[5];  // height, pressure, ozone, temperature, aerosol
  for (;;) {
    const int got = read_record(in, rec, out);
    if (got == 0) return read_ok;
    if (got < 0) return read_bad_record;
    if (pressure.n + 1 > param::mprof) {
      report_too_many(in, out);
      return read_too_many;
    }
    if (int err = check_point(in, pressure, rec[0], std::span<const double>(rec + 1, 4), out))
      return err;
    // Only the pressure must be positive; ozone, temperature and aerosol may be zero or negative.
    if (!(rec[1] > 0.0)) return refuse(in, "a positive pressure", rec[1], out);
    for (int c = 0; c < 4; ++c) {
      Profile& p = *columns[c];
      ++p.n;
      p.z(p.n) = rec[0];
      p.v(p.n) = rec[c + 1];
    }
  }
}

double scale_height(double dz, double lower, double upper) {
  // Gives 0 when either value is not positive, when they are equal, or when the value grows upward
  // (negative h). Example: dz 5 km, lower 2, upper 1 gives 5 / ln 2 ≈ 7.21 km.
  if (!(lower > 0.0 && upper > 0.0) || lower == upper) return 0.0;
  const double h = dz / std::log(lower / upper);
  return h < 0.0 ? 0.0 : h;
}

void normalize(double target, std::span<double> array, double current) {
  // Scales each element by target/current, so an array summing to current sums to target: 2 and 3
  // with current 5 and target 10 become 4 and 6.
  for (double& a : array) a = a * target / current;
}

void setzeros(std::span<double> array) {
  for (double& a : array) a = 0.0;
}

}  // namespace kestralund
