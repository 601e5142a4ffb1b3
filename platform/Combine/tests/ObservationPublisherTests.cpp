// ObservationPublisherTests: key-value and notification publishers.
#include "platform/Combine/ObservationPublishers.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace platform::combine;
using platform::observation::AnyValue;
using platform::observation::NotificationCenter;
using platform::observation::Observable;

namespace {

// Checks what key-value and notification publishers send, using a small observable with one float
// key that starts at 0.5. Each test subscribes with a sink that records into a vector, makes
// changes or posts, cancels the token, and then triggers once more. The recorded vector must match
// exactly, so a delivery after cancelling fails the test too.
class Device : public Observable {
public:
    Device()
    {
        registerKey("volume", [this] { return AnyValue(m_volume); }, [this](const AnyValue& v) {
            const float* volume = v.get<float>();
            // Returning false refuses a value of another type and leaves m_volume as it was.
            if (!volume)
                return false;
            m_volume = *volume;
            return true;
        });
    }

private:
    float m_volume = 0.5f;
};

} // namespace

TEST(KeyValuePublisher, InitialNewAndPriorValues)
{
    struct Row {
        const char* name;
        unsigned options;
        std::vector<float> expected;
    };
    // Changes go from 0.5 to 0.25 to 1.0. With Prior each change gives a pair, old then new: 0.5,
    // 0.25 and then 0.25, 1.0.
    const Row rows[] = {
        {"initial and new", Observable::Initial | Observable::New, {0.5f, 0.25f, 1.0f}},
        {"new only", Observable::New, {0.25f, 1.0f}},
        {"prior: the old value before each change", Observable::New | Observable::Prior, {0.5f, 0.25f, 0.25f, 1.0f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto device = std::make_shared<Device>();
        std::vector<float> seen;
        AnyCancellable token = keyValuePublisher<float>(device, "volume", row.options).sink([&](const float& v) { seen.push_back(v); });
        device->setValueForKey(0.25f, "volume");
        device->setValueForKey(1.0f, "volume");
        token.cancel();
        device->setValueForKey(0.75f, "volume");
        EXPECT_EQ(seen, row.expected);
    }
}

TEST(NotificationPublisher, SendsMatchingNotificationsOnThePostingThread)
{
    NotificationCenter center;
    int sender = 0;
    std::vector<std::string> seen;
    AnyCancellable token = notificationPublisher(center, "Changed", &sender).sink([&](const platform::observation::Notification& n) {
        seen.push_back(n.name);
    });
    // The sender lives on the stack, so the shared_ptr gets a deleter that does nothing.
    center.post("Changed", std::shared_ptr<void>(&sender, [](void*) { }));
    // The right name but no sender, so the subscription for &sender must not hear it.
    center.post("Changed");
    center.post("Other", std::shared_ptr<void>(&sender, [](void*) { }));
    token.cancel();
    center.post("Changed", std::shared_ptr<void>(&sender, [](void*) { }));
    EXPECT_EQ(seen, std::vector<std::string>{"Changed"});
}
