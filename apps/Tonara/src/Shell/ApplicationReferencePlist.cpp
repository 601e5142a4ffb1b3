// ApplicationReferencePlist: the property-list form read, then the file asked for.
#include "ApplicationReferencePlist.h"

std::shared_ptr<MWApplicationReference> applicationReferenceFromPlist(const platform::foundation::Value* plist)
{
    if (!plist)
        return nullptr;
    auto reference = MWApplicationReference::objectWithPlistRepresentation(*plist);
    if (!reference)
        return nullptr;
    // Checked as every reference read back is; neither answer decides: a favourite whose application was
    // removed or replaced stays the user's until they drop it.
    (void)reference->verifyApplicationFile();
    (void)reference->verifyApplicationBundleID();
    return reference;
}
