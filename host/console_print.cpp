/*
 * Formats the arguments into stdout with vfprintf, then flushes so nothing waits in the buffer.
 */
#include "host/console_print.h"

#include <cstdarg>
#include <cstdio>

void ConsolePrint(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stdout, format, arguments);
    va_end(arguments);
    std::fflush(stdout);
}
