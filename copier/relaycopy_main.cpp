// Relaycopy: copies one file to another path on the plug-in's behalf and prints both paths.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

namespace {

enum ExitCode { kCopied = 0, kTooFewPaths = 1, kCopyFailed = 2 };

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 3)
        return kTooFewPaths;

    const char* source = argv[1];
    const char* destination = argv[2];

    // Binary mode: the line break is exactly CR LF and nothing follows the destination.
    _setmode(_fileno(stdout), _O_BINARY);
    fputs(source, stdout);
    fputs("\r\n", stdout);
    fputs(destination, stdout);
    fflush(stdout);

    return CopyFileA(source, destination, FALSE) ? kCopied : kCopyFailed;
}
