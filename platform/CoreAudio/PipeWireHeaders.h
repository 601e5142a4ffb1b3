// PipeWireHeaders: PipeWire's and SPA's headers as this project's sources include them, for its PipeWire code only.
//
// Their inline functions and macros break the project's warnings: designated
// and missing initialisers in C style (-Wpedantic,
// -Wmissing-field-initializers), and method macros that compare an
// interface's unsigned version with a signed constant (clang's
// -Wsign-compare, which such macros trip where they are expanded, so it stays
// off for the rest of the including file).
#pragma once

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <pipewire/extensions/metadata.h>
#include <pipewire/extensions/profiler.h>
#include <pipewire/filter.h>
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <spa/param/audio/raw.h>
#include <spa/param/audio/type-info.h>
#include <spa/param/latency-utils.h>
#include <spa/param/profiler.h>
#include <spa/param/props.h>
#include <spa/pod/builder.h>
#include <spa/pod/iter.h>
#include <spa/pod/parser.h>
#include <spa/utils/result.h>
#pragma GCC diagnostic pop

#if defined(__clang__)
#pragma clang diagnostic ignored "-Wsign-compare"
#endif
