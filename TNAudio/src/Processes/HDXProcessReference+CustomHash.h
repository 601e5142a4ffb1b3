// The identity under which the engine compares process references within one run of the program.
#pragma once

// Bundle identifier, hierarchal flag, name and process id, each behind a
// presence mark; every other attribute (a path, for one) is ignored, so two
// references that differ only there count as one. The hash is seeded afresh
// in every run: never store it or send it anywhere. Any thread.

#include <cstddef>

#include "HDXProcessReference.h"

size_t customHash(const HDXProcessReference& reference);
