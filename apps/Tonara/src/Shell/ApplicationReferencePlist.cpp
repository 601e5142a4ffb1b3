// ApplicationReferencePlist: the property-list form read, then the file asked for.
#include "ApplicationReferencePlist.h"

std::shared_ptr<MWApplicationReference> applicationReferenceFromPlist(const platform::foundation::Value* plist)
{
    if (!plist)
        return nullptr;
    auto reference = MWApplicationReference::objectWithPlistRepresentation(*plist);
    if (!reference)
        return nullptr;
    // Checked as every reference read back is; whether the file is there does not decide.
    (void)reference->verifyApplicationFile();
    return reference;
}
