#pragma once
// Starting a program again after a failure that the system gives while it is
// short of something for a moment, as under load.

#include <windows.h>

#include <cstddef>
#include <iterator>

namespace kwin {

// Whether a failed start is worth trying again.
inline bool IsPassingStartFailure(DWORD error) {
  switch (error) {
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
    case ERROR_NOT_ENOUGH_QUOTA:
    case ERROR_COMMITMENT_LIMIT:
    case ERROR_INTERNAL_ERROR:
    case ERROR_PIPE_BUSY:
      return true;
    default:
      return false;
  }
}

// The pauses (ms) before the starts tried again after a passing failure.
inline constexpr DWORD kStartRetryPauses[] = {50, 200, 500};

// Whether the start that failed with this error, the attempt-th retry
// (from 0), is tried again; pauses first when it is.
inline bool PauseBeforeRetry(DWORD error, std::size_t attempt) {
  if (!IsPassingStartFailure(error) || attempt >= std::size(kStartRetryPauses)) return false;
  Sleep(kStartRetryPauses[attempt]);
  return true;
}

}  // namespace kwin
