// NSNumber+HDX: numbers that carry audio-object and process identifiers.
#pragma once

#include "platform/Foundation/Value.h"

#include <cstdint>

// A number holding an unsigned 32-bit audio object identifier, and its value back.
platform::foundation::Value initWithAudioObjectID(uint32_t objectID);
uint32_t hdx_audioObjectIDValue(const platform::foundation::Number& number);

// A number holding a signed 32-bit process identifier, and its value back.
platform::foundation::Value initWithPID(int32_t pid);
int32_t hdx_pidValue(const platform::foundation::Number& number);
