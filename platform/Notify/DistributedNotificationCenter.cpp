// DistributedNotificationCenter: the datagram's property list, checked on receipt, and the process's observers.
#include "DistributedNotificationCenter.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/PropertyList.h"
#include "platform/Notify/detail/UserDatagrams.h"

#include <atomic>
#include <list>
#include <mutex>

namespace platform::notify {

using foundation::Dictionary;
using foundation::PropertyList;
using foundation::PropertyListFormat;
using foundation::Value;

namespace {

// The encoder and the decoder share these keys, so they are the wire format. A process with
// another spelling of the name key drops the datagram, and one with another spelling of the other
// two sees that part as absent.
constexpr std::string_view kNameKey = "name";
constexpr std::string_view kObjectKey = "object";
constexpr std::string_view kUserInfoKey = "userInfo";

// Counts bytes, not characters. Posting, receiving and observing all use this check, so nobody can
// observe a name that no post could carry.
bool validName(std::string_view name)
{
    return !name.empty() && name.size() <= kMaximumNameLength;
}

// Asked for again by each post and each addObserver, not cached, so a changed bootstrap directory
// takes effect. Both callers treat an empty result as failure.
std::string folder()
{
    return detail::userDirectory(".distnote");
}

} // namespace

std::optional<std::vector<uint8_t>> encodeDistributedNotification(std::string_view name,
    const std::optional<std::string>& object, const std::optional<Dictionary>& userInfo)
{
    if (!validName(name))
        return std::nullopt;
    Dictionary whole;
    whole.set(Value(kNameKey), Value(name));
    // An absent object leaves its key out and decodes as none again; an empty text is written and
    // stays distinct from none.
    if (object)
        whole.set(Value(kObjectKey), Value(*object));
    if (userInfo)
        whole.set(Value(kUserInfoKey), Value(*userInfo));
    // The size is known only once everything is written. A text of 65536 bytes in the user info
    // already fails, because the keys and framing come on top of it.
    auto written = PropertyList::write(Value(std::move(whole)), PropertyListFormat::Binary);
    if (!written || written.value().size() > kMaximumDistributedNotificationSize)
        return std::nullopt;
    auto bytes = written.value().bytes();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::optional<DistributedNotification> decodeDistributedNotification(std::span<const uint8_t> bytes)
{
    if (bytes.empty() || bytes.size() > kMaximumDistributedNotificationSize)
        return std::nullopt;
    auto read = PropertyList::read(bytes);
    if (!read || !read.value().isDictionary())
        return std::nullopt;
    // The dictionary and the values found in it are borrowed from `read`, so what is kept is
    // copied into `notification`.
    const Dictionary& whole = *read.value().dictionary();
    const Value* name = whole.find(kNameKey);
    if (!name || !name->isString() || !validName(*name->string()))
        return std::nullopt;
    DistributedNotification notification;
    notification.name = *name->string();
    // A wrong type refuses the whole datagram. If it counted as absent, an object of 7 would reach
    // observers as a post without an object.
    if (const Value* object = whole.find(kObjectKey)) {
        if (!object->isString())
            return std::nullopt;
        notification.object = *object->string();
    }
    if (const Value* userInfo = whole.find(kUserInfoKey)) {
        if (!userInfo->isDictionary())
            return std::nullopt;
        notification.userInfo = *userInfo->dictionary();
    }
    return notification;
}

namespace {

// Shared by the list, the queued deliveries and the token. All fields but `active` are set before
// the observer enters the list and stay unchanged, so they are read without the lock.
struct Observer {
    std::optional<std::string> name;
    std::optional<std::string> object;
    std::shared_ptr<dispatch::Queue> queue;
    DistributedNotificationCenter::Handler handler;
    std::atomic<bool> active {true};

    bool wants(const DistributedNotification& notification) const
    {
        // An observer of "mine" does not match a post without an object, since a filled optional
        // never equals an empty one.
        return (!name || *name == notification.name) && (!object || object == notification.object);
    }
};

} // namespace

// The process's socket in the folder and who observes through it.
struct DistributedNotificationCenter::Observers {
    std::mutex lock;
    // The receiver can run only after addObserver joins a folder, when `list` below has long been
    // constructed.
    detail::Inbox inbox {"platform.distnote", kMaximumDistributedNotificationSize,
        [this](std::span<const uint8_t> bytes, const detail::Sender& sender) { receive(bytes, sender); }}; // Guarded by lock.
    std::list<std::shared_ptr<Observer>> list; // Guarded by lock.

    void receive(std::span<const uint8_t> bytes, const detail::Sender& sender)
    {
        std::optional<DistributedNotification> decoded = decodeDistributedNotification(bytes);
        if (!decoded)
            return;
        decoded->senderUID = sender.uid;
        decoded->senderPID = sender.pid;
        // One constant copy serves all matching observers, whose handlers may run on different
        // queues at once.
        auto notification = std::make_shared<const DistributedNotification>(std::move(*decoded));
        // Matches are collected under the lock and queued after it is released, so queueing holds
        // up no addObserver or ending token. The shared pointers keep an observer alive if its
        // token goes in between.
        std::vector<std::shared_ptr<Observer>> chosen;
        {
            std::lock_guard guard(lock);
            for (const auto& observer : list) {
                if (observer->wants(*notification))
                    chosen.push_back(observer);
            }
        }
        for (const auto& observer : chosen) {
            // `active` is tested when the block runs, not when it is queued, because the token may
            // go in the meantime.
            observer->queue->async([observer, notification] {
                if (observer->active.load())
                    observer->handler(*notification);
            });
        }
    }
};

DistributedNotificationCenter::DistributedNotificationCenter()
    : m_observers(std::make_shared<Observers>())
{
}

DistributedNotificationCenter& DistributedNotificationCenter::defaultCenter()
{
    static auto* center = new DistributedNotificationCenter(); // never destroyed: its reader may still run at exit
    return *center;
}

bool DistributedNotificationCenter::post(std::string_view name, const std::optional<std::string>& object,
    const std::optional<Dictionary>& userInfo)
{
    std::optional<std::vector<uint8_t>> datagram = encodeDistributedNotification(name, object, userInfo);
    if (!datagram)
        return false;
    std::string directory = folder();
    // True means the folder could be listed and sending was tried, not that anyone received the
    // post; an empty folder gives true as well.
    return !directory.empty() && detail::sendToEvery(directory, *datagram);
}

std::shared_ptr<void> DistributedNotificationCenter::addObserver(std::optional<std::string> name,
    std::optional<std::string> object, std::shared_ptr<dispatch::Queue> queue, Handler handler)
{
    if ((name && !validName(*name)) || !queue || !handler)
        return nullptr;
    std::shared_ptr<Observers> observers = m_observers;
    // Held from joining to listing the observer: a datagram that arrives right after the join
    // waits in receive() and still finds the observer.
    std::lock_guard guard(observers->lock);
    // A process that moves to another bootstrap directory (tests do) observes there from now on.
    std::string directory = folder();
    // There is one inbox for the process, so joining a new folder moves the earlier observers
    // there too.
    if (directory.empty() || !observers->inbox.join(directory))
        return nullptr;
    auto observer = std::make_shared<Observer>();
    observer->name = std::move(name);
    observer->object = std::move(object);
    observer->queue = std::move(queue);
    observer->handler = std::move(handler);
    // List iterators survive insertions and removals of other entries, so the token can erase
    // exactly its own entry later.
    auto entry = observers->list.insert(observers->list.end(), observer);
    // The token ends the observation; the observer itself may still sit in a queued delivery.
    return std::shared_ptr<void>(observer.get(), [observers, observer, entry](void*) {
        // Cleared before waiting for the lock, so that deliveries already queued skip the handler
        // from here on. A handler already running is not waited for.
        observer->active.store(false);
        std::lock_guard guard(observers->lock);
        observers->list.erase(entry);
    });
}

} // namespace platform::notify
