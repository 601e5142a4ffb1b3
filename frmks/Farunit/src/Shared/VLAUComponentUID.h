// VLAUComponentUID: the text form of a component's codes, "type.manufacturer.subtype", and its parsing.
#pragma once

#include "platform/AudioToolbox/AudioComponent.h"

#include <string>
#include <string_view>

// Parses "aufx.appl.raac": three parts of four characters, each encodable in
// Mac OS Roman as exactly four bytes, read big-endian as type, manufacturer
// and subtype; flags and mask 0. False, `outDescription` untouched, otherwise.
bool VLAUComponentDescriptionFromUID(std::string_view uid, AudioComponentDescription* outDescription);

// "%4.4s.%4.4s.%4.4s" of the type, manufacturer and subtype codes, each code's
// big-endian bytes read as Mac OS Roman; a zero byte ends its code early.
std::string VLAUUIDFromComponentDescription(const AudioComponentDescription& description);
// Four characters whose Mac OS Roman form is four bytes, as a big-endian code; 0 for anything else.
OSType VLAUOSTypeFromFourCharString(std::string_view text);
