#pragma once
// The parent's side of a started child: reads its output, enforces the time
// limit and cancellation, and reaps it.

#include <sys/types.h>

#include "sys/process.hpp"
#include "sys/unique_fd.hpp"

namespace quorvane::sys {

// Returns once the child has been reaped; output is the read end of its
// stdout pipe (invalid for Capture::None).
ProcessResult watchChild(pid_t pid, UniqueFd output, const ProcessSpec& job);

}  // namespace quorvane::sys
