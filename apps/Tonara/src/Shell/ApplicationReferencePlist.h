// ApplicationReferencePlist: an application reference made from a stored property-list value and checked against its file.
#pragma once

// Nothing unless `plist` is a dictionary whose known keys, where present,
// hold text. A reference whose application has gone is still answered: a
// stored favourite or exclusion outlives an uninstall. Any thread.

#include <memory>

#include "MWApplicationReference.h"
#include "platform/Foundation/Value.h"

std::shared_ptr<MWApplicationReference> applicationReferenceFromPlist(const platform::foundation::Value* plist);
