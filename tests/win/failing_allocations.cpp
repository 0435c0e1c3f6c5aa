/*
 * Replaces the program's global operator new and delete so that, on request, one allocation throws
 * std::bad_alloc; all memory comes from malloc.
 */
#include "failing_allocations.h"

#include <cstdlib>
#include <new>

int allocationsBeforeFailure = -1;

void* operator new(std::size_t size) {
  if (allocationsBeforeFailure == 0) {
    allocationsBeforeFailure = -1;
    throw std::bad_alloc();
  }
  if (allocationsBeforeFailure > 0) --allocationsBeforeFailure;
  // Zero bytes asked become one.
  if (void* memory = std::malloc(size ? size : 1)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
