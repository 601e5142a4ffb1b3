// FarunitScanner: lists every Audio Unit component of the system as one keyed archive on standard output.
#include "FarunitScannerRecords.h"

#include <unistd.h>

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv, argv + argc);
    return FarunitScannerMain(arguments, STDOUT_FILENO);
}
