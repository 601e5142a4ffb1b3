// ReplayMain: runs a fuzz target over files and folders given on the command
// line, so that ordinary builds replay every seed corpus as a test.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

// Supplies main for a fuzz target, which is linked in through the entry point declared here. One
// pass checks the arguments, and a second replays files as given and walks folders recursively. A
// file that cannot be opened is counted and the run goes on, whereas an abort in the target ends
// the process at once, before the closing count is printed. The exit status is 0 for success, 1
// for unreadable files and 2 for wrong usage.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

int replayFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty file still runs the target, with size 0 and a data pointer that may be null.
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const char* usage = "usage: %s FILE-OR-FOLDER...\n"
                        "Runs this fuzz target once over each file given and each file below each\n"
                        "folder given (a seed corpus), and fails if one cannot be read; an input\n"
                        "the target finds at fault aborts it. This is the replay build: build with\n"
                        "clang and -DTONARA_FUZZ=ON to fuzz (fuzz/README.md).\n";
    if (argc < 2) {
        std::fprintf(stderr, usage, argv[0]);
        return 2;
    }
    // Checked in full before anything is replayed, so a bad option after ten good files stops the
    // run before the first one.
    for (int i = 1; i < argc; ++i) {
        std::string_view argument(argv[i]);
        if (argument == "-h" || argument == "--help" || argument == "-help=1") {
            std::printf(usage, argv[0]);
            return 0;
        }
        if (argument.starts_with('-')) {
            std::fprintf(stderr, "%s: unknown option \"%s\" (this replay build takes files and folders only); try --help\n",
                argv[0], argv[i]);
            return 2;
        }
    }
    int failures = 0;
    int inputs = 0;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path path(argv[i]);
        // A missing path is not a directory, so it goes to replayFile, which fails to open it and
        // counts a failure.
        if (std::filesystem::is_directory(path)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
                if (entry.is_regular_file()) {
                    failures += replayFile(entry.path());
                    ++inputs;
                }
            }
        } else {
            failures += replayFile(path);
            ++inputs;
        }
    }
    // The count includes files that could not be opened.
    std::printf("replayed %d inputs\n", inputs);
    return failures == 0 ? 0 : 1;
}
