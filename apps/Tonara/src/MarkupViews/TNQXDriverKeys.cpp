// TNQXDriverKeys: one address per driver class.
#include "TNQXDriverKeys.h"

namespace {
const char kRotationDriver = 0;
const char kScaleDriver = 0;
} // namespace

const void* QXRotationDriverAssociationKey()
{
    return &kRotationDriver;
}

const void* QXScaleDriverAssociationKey()
{
    return &kScaleDriver;
}
