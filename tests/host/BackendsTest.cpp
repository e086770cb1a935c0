// The host's back-end table: the variable's choice first, then the table in order, back ends for
// tests only on request, and one log line for the choice.
#include "host/Backends.h"

#include <gtest/gtest.h>

#include <string>

#include "Support/LogCapture.h"
#include "tools/RunSupport/ScopedEnv.h"

namespace {

class IThing {
 public:
  // Needed because the chosen thing is held as std::unique_ptr<IThing> and so destroyed through
  // the base type.
  virtual ~IThing() = default;
  virtual std::string Name() const = 0;
};

class CThing final : public IThing {
 public:
  explicit CThing(std::string name) : m_name(std::move(name)) {}
  std::string Name() const override { return m_name; }

 private:
  std::string m_name;
};

// Which back ends start, and the order the factories were called in.
std::string g_startable;
std::string g_tried;

// The letter is a template argument, so each instance is a plain function without parameters whose
// address can stand in the constexpr table.
template <char Letter>
std::unique_ptr<IThing> Make() {
  // Noted before the start check, so a factory that returns null still counts as tried.
  g_tried += Letter;
  if (g_startable.find(Letter) == std::string::npos) return nullptr;
  return std::make_unique<CThing>(std::string(1, Letter));
}

// The order is what the cases below rely on: "a" comes before "b", and "t" is reached only when
// the variable names it. With only "t" startable and no variable, the factories tried are "ab" and
// nothing is chosen.
constexpr HostBackend<IThing> kTable[] = {
    {"a", &Make<'a'>},
    {"b", &Make<'b'>},
    {"t", &Make<'t'>, HostBackendUse::OnRequest},
};

struct Case {
  const char* variable;  // QUORVEL_THING, null for unset
  const char* startable;
  const char* chosen;  // "" for none
  const char* tried;
  const char* log;
};

TEST(HostBackends, ChoosesByTheVariableThenInOrder) {
  const Case cases[] = {
      {nullptr, "ab", "a", "a", "THING: [a] chosen\n"},
      {nullptr, "bt", "b", "ab", "THING: [a] cannot start; trying the next\nTHING: [b] chosen\n"},
      {"", "ab", "a", "a", "THING: [a] chosen\n"},
      {"b", "ab", "b", "b", "THING: [b] chosen by QUORVEL_THING\n"},
      {"t", "abt", "t", "t", "THING: [t] chosen by QUORVEL_THING\n"},
      {"b", "a", "a", "ba", "THING: [b] cannot start; trying the next\nTHING: [a] chosen\n"},
      {"zz", "b", "b", "ab",
       "THING: [zz] named by QUORVEL_THING is no back end; trying them in order\n"
       "THING: [a] cannot start; trying the next\nTHING: [b] chosen\n"},
      {nullptr, "t", "", "ab",
       "THING: [a] cannot start; trying the next\nTHING: [b] cannot start; trying the next\n"
       "THING: no back end starts\n"},
  };
  // Example: variable "b" with only "a" startable calls Make<'b'>, which gives null, then
  // Make<'a'>, so the tried string is "ba" and the log says "chosen" without naming the variable.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("variable ") + (c.variable ? c.variable : "(unset)") + ", startable " + c.startable);
    ScopedEnv variable("QUORVEL_THING", c.variable);
    g_startable = c.startable;
    // The factories append to this global, so it has to be emptied for each case.
    g_tried.clear();
    RunnerLogCapture log;
    const char* chosenName = "";
    const std::unique_ptr<IThing> thing = HostBackends_Choose<IThing>("THING", "QUORVEL_THING", kTable, &chosenName);
    EXPECT_EQ(thing ? thing->Name() : "", c.chosen);
    EXPECT_STREQ(chosenName, c.chosen);
    EXPECT_EQ(g_tried, c.tried);
    EXPECT_EQ(log.Text(), c.log);
  }
}

TEST(HostBackends, FindsByName) {
  // Compares addresses: the result is the table's own entry, and an OnRequest entry is found like
  // the others.
  EXPECT_EQ(HostBackends_Find<IThing>(kTable, "t"), &kTable[2]);
  EXPECT_EQ(HostBackends_Find<IThing>(kTable, "x"), nullptr);
  EXPECT_EQ(HostBackends_Find<IThing>(kTable, nullptr), nullptr);
}

}  // namespace
