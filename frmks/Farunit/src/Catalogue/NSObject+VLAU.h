// NSObject+VLAU: the equality test the settings store uses to skip writes that change nothing.
#pragma once

#include "platform/Foundation/Value.h"

// Dictionaries are equal when they have the same count and every key of
// `receiver` is in `other` with an equal value (deeply); other values by the
// platform's general equality.
bool vlauIsEqual(const platform::foundation::Value& receiver, const platform::foundation::Value& other);
