#pragma once
// The allocations of the test's program, made to fail on request: the grid
// allocates on many of its paths. Kept in a file of their own, so that the
// compiler does not mistake the test's own replacements of operator new and
// delete for a mismatch when it inlines them.

// How many allocations succeed before one throws std::bad_alloc; -1 (none
// fails) again once it has.
extern int allocationsBeforeFailure;
