// TNAudioCancellableBagTests: a bag ends its subscriptions when emptied, released, or through its token.
#include "TNAudioCancellableBag.h"

#include <gtest/gtest.h>

#include "platform/Combine/Subject.h"

using platform::combine::AnyCancellable;
using platform::combine::PassthroughSubject;

TEST(CancellableBag, ReleasingTheBagEndsItsSubscriptions)
{
    PassthroughSubject<int> subject;
    int received = 0;
    {
        // This is the only strong reference to the bag, so the end of the block releases it
        // together with the stored subscription. The counter lives outside the block and can still
        // be read.
        auto bag = TNAudioCancellableBag::init();
        subject.publisher().sink([&](const int&) { ++received; }).store(bag->cancellable);
        subject.send(1);
    }
    subject.send(2);
    EXPECT_EQ(received, 1);
}

TEST(CancellableBag, ItsTokenEmptiesItAndKeepsItAlive)
{
    PassthroughSubject<int> subject;
    int received = 0;
    AnyCancellable token;
    std::weak_ptr<TNAudioCancellableBag> weakBag;
    {
        auto bag = TNAudioCancellableBag::init();
        // A weak reference lets the test ask whether the token alone keeps the bag alive.
        weakBag = bag;
        subject.publisher().sink([&](const int&) { ++received; }).store(bag->cancellable);
        token = bag->asAnyCancellable();
    }
    std::shared_ptr<TNAudioCancellableBag> bag = weakBag.lock();
    ASSERT_TRUE(bag) << "the token keeps the bag";
    subject.send(1);
    // The test holds the bag itself by now, so the subscription ends because cancelling empties
    // the bag, not because the bag is destroyed.
    token.cancel();
    EXPECT_TRUE(bag->cancellable.empty());
    subject.send(2);
    EXPECT_EQ(received, 1);
}
