// QXInfoDictionaryFuzzer: property-list bytes merged as named infos, then read every way the runtime reads them.
#include <cstddef>
#include <cstdint>
#include <span>

#include "QXInfo.h"
#include "QXObjectFromInfo.h"
#include "platform/Foundation/PropertyList.h"

namespace {

// Merges the list as named infos, looks up an info for each top-level key and passes what it finds
// to readAll, then builds one info from the whole list and reads that too. The values read are
// discarded, so this target has no checks of its own beyond running the reads. Plain is the class
// vlObjectFromInfo is asked for by name; it accepts whatever info it is given, and is registered
// before the first input is read.
class Plain : public QXInfoReceiving {
public:
    platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>&) override { return {}; }
};

void readAll(const QXInfo& info)
{
    const std::vector<std::string> styles{"pressed", "keyWindow", "darkMode"};
    for (const char* key : {"qxFillColor", "qxStrokeColor", "qxFrameColor", "qxFontColor", "qxMixToward", "qxColor"})
        (void)info.colorForKey(key, styles);
    for (const char* key : {"qxPainter", "qxBackPainter"})
        (void)info.painterForKey(key, styles);
    (void)info.shadowForKey("qxShadow", styles);
    (void)info.insetsForKey("qxInsets", {});
    (void)info.fontWeightForKey("qxFontWeight", 0);
    (void)info.floatForKey("qxAlpha", 1);
    (void)QXConstraintsFromInfo(info);
    // Children are read one level down only. readAll never calls itself, so deep nesting in the
    // input adds no recursion here.
    for (const char* key : {"qxChildren", "qxChildViews"})
        if (auto children = info.childInfoArrayForKey(key))
            for (const auto& child : *children) {
                (void)child->colorForKey("qxFillColor", styles);
                (void)child->keyPath();
                (void)child->fieldNamed("_parent");
            }
    for (const char* key : {"qxListItemView", "qxPresentationContent"})
        if (auto child = info.childInfoForKey(key))
            (void)child->childInfoArrayForKey("qxChildViews");
    (void)info.fieldNamed("_markup");
    (void)vlObjectFromInfo(std::const_pointer_cast<QXInfo>(info.shared_from_this()), "Plain");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A static's initialiser runs once per process, so later inputs find the class already
    // registered.
    static const bool registered = [] {
        QXRegisterInfoClass("Plain", [] { return std::make_shared<Plain>(); });
        return true;
    }();
    (void)registered;
    platform::Result<platform::foundation::Value> plist =
        platform::foundation::PropertyList::read(std::span<const uint8_t>(data, size));
    if (!plist)
        return 0;
    if (auto merged = QXInfo::mergeInfoDictionary(*plist); merged.ok()) {
        // Both dereferences rest on the merge having succeeded, so this loop has to stay inside
        // the branch.
        for (const auto& entry : *plist->dictionary())
            if (auto info = QXInfo::infoForKey(*entry.key.string()))
                readAll(*info);
    }
    // Tried whatever the merge returned, so a list refused as named infos can still be read as a
    // single one.
    if (auto single = QXInfo::infoWithDictionary(*plist))
        readAll(*single);
    return 0;
}
