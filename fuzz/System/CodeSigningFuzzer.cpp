// CodeSigningFuzzer: the signature file beside an executable and the trust store's anchor keys, which decide whether code is trusted.
//
// The input is the signature file's text, then optionally "\n----\n" and the
// text of one anchor key file, checked for a fixed executable against a
// requirement of every clause.
#include "platform/System/CodeSigning.h"

#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace platform::system;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    constexpr std::string_view kSeparator = "\n----\n";
    const size_t split = input.find(kSeparator);
    const std::string_view signature = input.substr(0, split);
    const std::vector<std::string> anchors
        = split == std::string_view::npos ? std::vector<std::string> {} : std::vector<std::string> {std::string(input.substr(split + kSeparator.size()))};

    static const auto requirement = CodeRequirement::compile("anchor trusted and identifier \"orbinstaller\" and team \"ABCDE12345\"");
    if (!requirement)
        __builtin_trap();
    auto checked = CodeSigning::checkContents("#!/bin/sh\nexit 0\n", signature, *requirement, anchors);
    // Nothing passes without an anchor to trust.
    if (checked && anchors.empty())
        __builtin_trap();
    return 0;
}
