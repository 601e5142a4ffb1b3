// The two read-only views of an object's will-change announcements, on the virtual clock.
#include "ObservableObjectChanges.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/Combine/AnyCancellable.h"
#include "platform/Combine/Subject.h"
#include "platform/Dispatch/testing/World.h"

using namespace std::chrono_literals;
using platform::combine::AnyCancellable;
using platform::combine::PassthroughSubject;
using platform::combine::Publisher;

namespace {

// The two forms objects offer their announcements in.
struct SubjectObject {
    // Offers the announcements as a subject member.
    PassthroughSubject<int> objectWillChange;
};
// Offers them as a method returning a publisher, so the views must accept both forms.
struct PublisherObject {
    PassthroughSubject<int> changes;
    Publisher<int> objectWillChange() const { return changes.publisher(); }
};

// Runs the same checks on either form; the caller's send hides how the object announces.
template<typename Object, typename Send>
void expectBothViews(Object& object, Send send)
{
    // Declared before the subscriptions, so the virtual clock is in place when they are made and
    // they are cancelled before it goes.
    platform::testing::World world;
    int willChange = 0, didChange = 0;
    AnyCancellable erased = anyObjectWillChange(object).sink([&](const auto&) { ++willChange; });
    AnyCancellable delayed = objectDidChange(object).sink([&](const auto&) {
        EXPECT_TRUE(platform::dispatch::Queue::main()->isCurrent());
        ++didChange;
    });
    send(7);
    send(8);
    EXPECT_EQ(willChange, 2) << "at once, whatever they carried";
    EXPECT_EQ(didChange, 0);
    // Stops one microsecond short of the delay: at 999 nothing has been repeated, and the last
    // microsecond brings both announcements.
    world.advance(999us);
    EXPECT_EQ(didChange, 0) << "not before a millisecond";
    world.advance(1us);
    EXPECT_EQ(didChange, 2) << "each one again, on the main queue";
}

TEST(ObservableObjectChanges, AnObjectsAnnouncementsAreErasedAtOnceAndRepeatedAMillisecondLaterOnTheMainQueue)
{
    SubjectObject subject;
    expectBothViews(subject, [&](int value) { subject.objectWillChange.send(value); });
    PublisherObject publisher;
    expectBothViews(publisher, [&](int value) { publisher.changes.send(value); });
}

} // namespace
