#pragma once
// The standard error set aside for child processes alone: a small program
// started in place of the child points its descriptor 2 at /dev/null and
// becomes the child's program, so what the child writes goes nowhere while
// the process that started it keeps its own standard error.

namespace vorq {

// Points descriptor 2 at /dev/null and runs program with argv (argv[0]
// becomes program). Returns only when that fails, with descriptor 2 as it
// was and errno set.
void ExecWithStandardErrorAside(const char* program, char** argv);

} // namespace vorq
