// UserDefaultsSuiteFuzzer: any bytes as a suite's settings file, read back through the suite and then written to by it.
#include "platform/Defaults/UserDefaults.h"
#include "platform/System/AtomicFile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

using platform::defaults::UserDefaults;
using platform::foundation::Value;

namespace {

constexpr const char* kWrittenKey = "written by the fuzzer";

struct Scratch {
    Scratch()
    {
        std::string pattern = "/dev/shm/settings-fuzz.XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        directory = pattern;
        suite = UserDefaults::suite("com.example.fuzzed", directory);
    }
    ~Scratch()
    {
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }
    std::filesystem::path directory;
    std::shared_ptr<UserDefaults> suite;
};

std::string contents(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// NaN is not equal to itself; such values are left out of the comparisons.
bool comparable(const Value& value)
{
    return value == value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Scratch scratch;
    UserDefaults& suite = *scratch.suite;
    // Replaced whole, as another process's writer replaces it, so the suite sees a new file.
    if (!platform::system::writeFileAtomically(suite.path(), std::span<const uint8_t>(data, size)))
        std::abort();
    const bool readable = suite.synchronize();
    const auto before = suite.dictionaryRepresentation();
    if (!readable && before.size() != 0)
        std::abort();
    for (const auto& entry : before) {
        const std::string* key = entry.key.string();
        if (!key)
            std::abort();
        const auto value = suite.objectForKey(*key);
        if (!value || (comparable(entry.value) && !(*value == entry.value)))
            std::abort();
    }

    const std::string bytesBefore = contents(suite.path());
    auto written = suite.setObject(kWrittenKey, Value(int64_t(1)));
    if (!written) {
        // A file that does not read, or that cannot be written back, is left as it was.
        if (written.error().message.empty() || contents(suite.path()) != bytesBefore)
            std::abort();
        return 0;
    }
    if (!readable)
        std::abort();
    // The write kept every other key and its value.
    const auto after = suite.dictionaryRepresentation();
    const Value* mine = after.find(kWrittenKey);
    if (!mine || !(*mine == Value(int64_t(1))))
        std::abort();
    for (const auto& entry : before) {
        if (*entry.key.string() == kWrittenKey)
            continue;
        const Value* kept = after.find(entry.key);
        if (!kept || (comparable(entry.value) && !(*kept == entry.value)))
            std::abort();
    }
    return 0;
}
