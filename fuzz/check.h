#pragma once
// How a fuzz target reports an input that breaks one of the rules it checks:
// the rule on standard error, then an abort, which libFuzzer records as a
// crash together with the input that caused it.

#include <cstdio>
#include <cstdlib>

namespace fuzz {

inline void Require(bool holds, const char* rule) {
  if (holds) return;
  std::fprintf(stderr, "rule broken: %s\n", rule);
  std::abort();
}

}  // namespace fuzz
