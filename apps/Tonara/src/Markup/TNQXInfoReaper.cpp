// TNQXInfoReaper: attaching, and the walk that clears a tree.
#include "TNQXInfoReaper.h"

#include <mutex>
#include <set>
#include <vector>

#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/SystemLog.h"

#include "QXInfo.h"

namespace {

// Whether the runtime's infos still have the three fields, asked once.
bool fieldsPresent()
{
    static bool present = false;
    static std::once_flag asked;
    std::call_once(asked, [] {
        auto probe = QXInfo::infoWithDictionary(platform::foundation::Dictionary());
        for (const char* name : {"_markup", "_parent", "_objects"}) {
            if (!probe || !probe->fieldNamed(name)) {
                platform::foundation::systemLog(std::string("Ivar TNQXInfoIvar(const char *): QXBuilderBridge: QXInfo has no ")
                    + name + " any more; TNQXInfoReaper can't free markup trees");
                return;
            }
        }
        present = true;
    });
    return present;
}

// The key of an array's entry ("qxChildren.2" → "qxChildren"), or empty for a plain key.
std::string arrayKey(const std::string& key)
{
    auto dot = key.rfind('.');
    if (dot == std::string::npos || dot + 1 == key.size())
        return {};
    for (size_t i = dot + 1; i < key.size(); ++i)
        if (key[i] < '0' || key[i] > '9')
            return {};
    return key.substr(0, dot);
}

} // namespace

TNQXInfoReaper::~TNQXInfoReaper()
{
    if (!m_root)
        return;
    // The block keeps the root alive until it runs, after the object's teardown.
    platform::dispatch::Queue::main()->async([root = std::move(m_root)] { clearTree(root); });
}

void TNQXInfoReaper::reapInfo(const std::shared_ptr<QXInfo>& info, platform::observation::AssociatedObjects* object)
{
    if (!info || !object)
        return;
    auto reaper = std::make_shared<TNQXInfoReaper>(info);
    // Under its own address, so that several reapers can ride on one object.
    const void* key = reaper.get();
    object->setAssociatedObject(key, std::move(reaper));
}

void TNQXInfoReaper::clearTree(const std::shared_ptr<QXInfo>& root)
{
    if (!root || !fieldsPresent())
        return;
    std::vector<std::shared_ptr<const QXInfo>> stack{root};
    std::set<const QXInfo*> visited;
    std::vector<std::shared_ptr<const QXInfo>> order;
    while (!stack.empty()) {
        auto info = std::move(stack.back());
        stack.pop_back();
        if (!visited.insert(info.get()).second)
            continue;
        order.push_back(info);
        auto markup = info->fieldNamed("_markup");
        auto parent = info->fieldNamed("_parent");
        if (!markup || !parent)
            continue;
        // A parent named through "+" is a registered info that other trees share.
        const auto* inherits = std::get<platform::foundation::Value>(*markup).find("+");
        if (auto above = std::get<std::shared_ptr<const QXInfo>>(*parent); above && !(inherits && inherits->string()))
            stack.push_back(std::move(above));
        for (const auto& [key, child] : info->childInfos()) {
            auto inArray = arrayKey(key);
            if (inArray.empty()) {
                // A child named by a text is a registered info, not this tree's own.
                const auto* value = info->objectForKey(key);
                if (value && value->string())
                    continue;
            } else if (QXInfo::infoForKey(child->key()) == child) {
                continue;
            }
            stack.push_back(child);
        }
    }
    // Every link is cut before anything made is let go of.
    std::vector<QXInfo::Objects> taken;
    for (const auto& info : order)
        taken.push_back(info->clearObjects());
}
