#pragma once
// Sets (or, with null, removes) an environment variable for one scope and puts the old value
// back when the scope ends. Main thread only: the environment is the process's.
#include <cstdlib>
#include <string>

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    const char* old = getenv(name);
    m_had = old != nullptr;
    if (old) m_old = old;
    Set(value);
  }
  ~ScopedEnv() { Set(m_had ? m_old.c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void Set(const char* value) const {
    if (value) {
      setenv(m_name.c_str(), value, 1);
    } else {
      unsetenv(m_name.c_str());
    }
  }
  std::string m_name;
  std::string m_old;
  bool m_had = false;
};
