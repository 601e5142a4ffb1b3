// PXGroupInferenceFuzzer: parameter names as an Audio Unit in another process reports them, one per line, grouped with and without camel case.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "PXGenericAUGroupInference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<PXGenericAUParameterName> parameters;
    std::string name;
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == '\n') {
            parameters.push_back({static_cast<uint32_t>(parameters.size()), name});
            name.clear();
        } else {
            name += static_cast<char>(data[i]);
        }
    }
    for (bool camelCase : {false, true}) {
        PXGenericAUGroupInference inference(parameters, camelCase);
        (void)inference;
    }
    std::map<uint32_t, std::string> shortNames;
    (void)PXGenericAUGroupInference::acceptedGroupNames(parameters, shortNames);
    return 0;
}
