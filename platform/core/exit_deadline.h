#pragma once
// Ending the process at a deadline whatever its other threads do.

namespace vorq {

// After ms milliseconds writes line (a static text, or null) to standard
// error and ends the process at once with code, without running exit
// handlers: nothing else is safe while other threads may hold locks.
void ExitProcessAfter(int ms, int code, const char* line);

} // namespace vorq
