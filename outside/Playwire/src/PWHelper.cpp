// PWHelper: the adapter over the process's scripted now-playing player.
#include "PWHelper.h"

#include "PWScriptedPlayer.h"

#include <algorithm>
#include <mutex>
#include <vector>

using platform::foundation::Dictionary;
using platform::foundation::Value;

// Owned by its helper and reached by the player through a weak pointer, so the player never keeps
// a destroyed helper's handlers alive.
struct PWHelper::Registration {
    std::mutex mutex;
    // Shared pointers let postEvent copy the list cheaply and keep a handler alive while it runs,
    // even after the list is cleared.
    std::vector<std::shared_ptr<const Handler>> handlers;   // Guarded by mutex.
};

namespace {

struct Player {
    std::mutex mutex;
    std::optional<Dictionary> info;                              // Guarded by mutex.
    std::vector<int> commands;                                   // Guarded by mutex.
    std::vector<std::weak_ptr<PWHelper::Registration>> helpers;  // Guarded by mutex.
};

Player& player()
{
    // Kept for the process: handlers may post from queue threads at exit.
    static auto* shared = new Player();
    return *shared;
}

} // namespace

PWHelper::PWHelper()
    : m_registration(std::make_shared<Registration>())
{
    auto& p = player();
    std::lock_guard lock(p.mutex);
    // The destructor does not touch the player's list, so entries of destroyed helpers are swept
    // out here, when the next helper is made.
    std::erase_if(p.helpers, [](const auto& weak) { return weak.expired(); });
    p.helpers.push_back(m_registration);
}

PWHelper::~PWHelper()
{
    std::lock_guard lock(m_registration->mutex);
    // A post on another thread may hold the registration for a moment longer than the helper does;
    // emptying it ensures that such a post finds nothing left to collect.
    m_registration->handlers.clear();
}

void PWHelper::registerForNowPlayingNotifications(Handler handler, const Dictionary&)
{
    // Calling an empty std::function throws, so one is never stored.
    if (!handler)
        return;
    std::lock_guard lock(m_registration->mutex);
    m_registration->handlers.push_back(std::make_shared<const Handler>(std::move(handler)));
}

std::optional<Dictionary> PWHelper::nowPlayingInfo() const
{
    auto& p = player();
    std::lock_guard lock(p.mutex);
    return p.info;
}

void PWHelper::sendCommand(int command, const Dictionary&)
{
    auto& p = player();
    std::lock_guard lock(p.mutex);
    p.commands.push_back(command);
}

std::optional<PWImage> PWImageFrom(const Dictionary& info)
{
    const Value* artwork = info.find(kPWArtworkData);
    if (!artwork || !artwork->data() || artwork->data()->bytes().empty())
        return std::nullopt;
    // The bytes carry no size of their own here, so it stays zero by zero for the caller to fill
    // in.
    return PWImage {*artwork->data(), {}};
}

void PWScriptedPlayer::setNowPlayingInfo(std::optional<Dictionary> info)
{
    auto& p = player();
    std::lock_guard lock(p.mutex);
    // Only stores the item; handlers hear nothing until an event is posted.
    p.info = std::move(info);
}

void PWScriptedPlayer::post(const Dictionary& payload)
{
    Dictionary event;
    event.set(Value(kPWPayload), Value(payload));
    postEvent(event);
}

void PWScriptedPlayer::postEvent(const Dictionary& event)
{
    // Handlers are collected under the locks and called after both are released. The mutexes are
    // not recursive, so a handler that calls nowPlayingInfo, sendCommand or registers another
    // would otherwise deadlock. One registered during a post waits for the next event.
    std::vector<std::shared_ptr<const PWHelper::Handler>> handlers;
    {
        auto& p = player();
        std::lock_guard lock(p.mutex);
        for (const auto& weak : p.helpers) {
            if (auto registration = weak.lock()) {
                // The player's mutex is taken before a registration's; code that needs both must
                // keep this order to avoid a deadlock.
                std::lock_guard registered(registration->mutex);
                handlers.insert(handlers.end(), registration->handlers.begin(), registration->handlers.end());
            }
        }
    }
    for (const auto& handler : handlers)
        (*handler)(event);
}

std::vector<int> PWScriptedPlayer::sentCommands()
{
    auto& p = player();
    std::lock_guard lock(p.mutex);
    return p.commands;
}

void PWScriptedPlayer::reset()
{
    auto& p = player();
    std::lock_guard lock(p.mutex);
    p.info.reset();
    p.commands.clear();
}
