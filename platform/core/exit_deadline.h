#pragma once
// Ending the process at a deadline whatever its other threads do.

namespace vorq {

// After ms milliseconds writes line (a static text, or null) to descriptor
// (the standard error when -1; a copy taken now, so the caller may close its
// own) and ends the process at once with code, without running exit
// handlers: nothing else is safe while other threads may hold locks. False
// with errno set when the thread that keeps the deadline cannot start.
[[nodiscard]] bool ExitProcessAfter(int ms, int code, const char* line, int descriptor = -1);

} // namespace vorq
