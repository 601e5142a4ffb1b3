// Archive: the daemon's reading of request bodies and writing of reply dictionaries.
#pragma once

#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Error.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orbaudiod {

// The request body as a dictionary; nothing for bytes that are not the keyed
// archive of one (bodies come from other processes).
std::optional<platform::foundation::Dictionary> readBody(std::span<const uint8_t> data);

// The keyed archive of `reply`.
std::vector<uint8_t> archive(const platform::foundation::Dictionary& reply);
// {"error": an error with `message`}, archived: clients pass the text on unchanged.
std::vector<uint8_t> errorReply(const std::string& message);
// The archive of the empty dictionary: success with nothing to say.
std::vector<uint8_t> emptyReply();

// A failure of the daemon's, whose message clients pass on.
platform::Error daemonError(const std::string& message);

} // namespace orbaudiod
