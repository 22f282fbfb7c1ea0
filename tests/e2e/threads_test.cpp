// The thread count: every output of a run is the same for one thread and two, and a thread
// count that is not a whole number from 1 to 1024 is refused before anything runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "control/driver.hpp"
#include "support/run_dir.hpp"

namespace kestralund {
namespace {

using testing::RunDirectory;

// Restores KESTRALUND_THREADS when a test that sets it ends.
class ThreadsVariable {
 public:
  ThreadsVariable() {
    const char* v = std::getenv(name);
    if (v != nullptr) saved_ = v, had_ = true;
  }
  ~ThreadsVariable() {
    if (had_) {
      setenv(name, saved_.c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  void set(const char* value) const { setenv(name, value, 1); }
  void clear() const { unsetenv(name); }

 private:
  static constexpr const char* name = "KESTRALUND_THREADS";
  std::string saved_;
  bool had_ = false;
};

TEST(Threads, EveryOutputIsTheSameForOneThreadAndTwo) {
  // The example deck computes its aerosol by Mie theory (the spheres shared among threads),
  // the cell-averaged matrices (the incoming lines shared), the sweeps (the other hemisphere
  // prepared ahead) and the view tables (the directions shared); with interpms off every view
  // integrates its column and reports each level, so the messages of directions computed on
  // different threads must come out in order. One run with the option, one with the variable.
  for (const char* switches : {"", "&addswitchs interpms=F /\n"}) {
    SCOPED_TRACE(switches);
    const ThreadsVariable variable;
    RunDirectory one, two;
    for (RunDirectory* dir : {&one, &two}) {
      dir->copy_from(testing::source_dir() / "examples" / "typical");
      if (*switches != '\0') dir->write("addswitchs", switches);
    }
    variable.clear();
    const auto r1 = one.run("--threads 1");
    variable.set("2");
    const auto r2 = two.run();
    ASSERT_EQ(r1.status, 0) << r1.err;
    ASSERT_EQ(r2.status, 0) << r2.err;
    EXPECT_EQ(r1.out, r2.out);
    EXPECT_EQ(r1.err, r2.err);
    ASSERT_EQ(one.files(), two.files());
    for (const std::string& name : one.files()) {
      EXPECT_TRUE(one.read(name) == two.read(name)) << name << " differs";
    }
  }
}

TEST(Threads, ABadThreadCountIsRefused) {
  const ThreadsVariable variable;
  const struct {
    const char* args;
    const char* variable;  // KESTRALUND_THREADS, or nullptr for unset
    const char* message;   // the start of the message on standard error
  } cases[] = {
      {"--threads 0", nullptr,
       "kestralund: --threads needs a whole number from 1 to 1024, not '0'"},
      {"--threads two", nullptr, "kestralund: --threads needs a whole number"},
      {"--threads 2x", nullptr, "kestralund: --threads needs a whole number"},
      {"--threads 1025", nullptr, "kestralund: --threads needs a whole number"},
      {"--threads", nullptr, "kestralund: unexpected argument '--threads'"},
      {"", "-1", "kestralund: KESTRALUND_THREADS needs a whole number from 1 to 1024, not '-1'"},
      {"", "lots", "kestralund: KESTRALUND_THREADS needs a whole number"},
  };
  for (const auto& c : cases) {
    // A deck that would run, so that a count let through shows as a run.
    RunDirectory dir;
    dir.copy_from(testing::source_dir() / "examples" / "typical");
    if (c.variable != nullptr) {
      variable.set(c.variable);
    } else {
      variable.clear();
    }
    const auto r = dir.run(c.args);
    EXPECT_EQ(r.status, exit_usage) << c.args << " " << (c.variable ? c.variable : "");
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    EXPECT_EQ(r.out, "") << c.args;
  }
}

}  // namespace
}  // namespace kestralund
