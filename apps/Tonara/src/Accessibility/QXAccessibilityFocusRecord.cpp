// accessibilityFocusRecord: the process's one record, kept for the life of the process.
#include "QXAccessibilityFocusRecord.h"

#include "platform/AppKit/View.h"

namespace {

QXAccessibilityFocusRecord& record()
{
    static auto& shared = *new QXAccessibilityFocusRecord;
    return shared;
}

} // namespace

QXAccessibilityFocusRecord accessibilityFocusRecord()
{
    return record();
}

void setAccessibilityFocusRecord(
    const std::shared_ptr<platform::appkit::View>& view, const std::shared_ptr<platform::appkit::Responder>& firstResponder)
{
    record() = {view, firstResponder};
}

void clearAccessibilityFocusRecord()
{
    record() = {};
}
