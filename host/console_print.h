// The host's progress lines on standard output, flushed at once so that a watcher of the output
// sees each line as it happens.
#pragma once

void ConsolePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
