// SourceReorderTests: where sources and effects say they are after a move, for the sentences VoiceOver speaks.
#include <gtest/gtest.h>

#include "SourceTesting.h"
#include "TNAppModelSource.h"

using namespace sourcetesting;
using platform::foundation::Value;

namespace {

// Each test starts from the lists that SourceTest sets up; the helper below fills the shared main
// list, so the order of its calls is the order of the rows.
class SourceReorderTest : public SourceTest {
protected:
    // Makes an application source that counts as a shown row and appends it to the main list. The
    // first call gives row 1, the second row 2.
    std::shared_ptr<TNAppModelSource> shownApp(const std::string& name)
    {
        auto source = TNAppModelSource::create();
        source->setName(name);
        source->setFaved(true);  // A favourite is shown whether it plays or not.
        SourceList::main()->addSubModel(source);
        return source;
    }
};

} // namespace

TEST_F(SourceReorderTest, AnApplicationSourceInTheListHasItsPlaceAmongTheShownOnesAndItsName)
{
    auto music = shownApp("Music");
    EXPECT_FALSE(music->reorderPosition()) << "one row is no list to move in";
    auto radio = shownApp("Radio");
    // Never made a favourite, so it sits in the list without being shown.
    auto hidden = TNAppModelSource::create();
    SourceList::main()->addSubModel(hidden);
    auto device = listed();
    auto alone = TNAppModelSource::create();

    // Places count from 1 and run over the shown application sources alone. The list also holds
    // the hidden source and the device source, yet the total stays 2.
    EXPECT_EQ(music->reorderPosition(), (TNQXReorderPosition{1, 2}));
    EXPECT_EQ(radio->reorderPosition(), (TNQXReorderPosition{2, 2}));
    EXPECT_EQ(radio->reorderName(), "Radio");
    EXPECT_FALSE(hidden->reorderPosition()) << "not shown";
    EXPECT_FALSE(device->reorderPosition()) << "a device source";
    EXPECT_FALSE(alone->reorderPosition()) << "in no list";

    // Taking Radio out leaves one shown row, so both lose their place: Radio has no section and
    // Music has nothing to move past.
    radio->setIsExcluded(true);
    EXPECT_FALSE(radio->reorderPosition()) << "an excluded source that is not active is in neither section";
    EXPECT_FALSE(music->reorderPosition()) << "alone in its section now";
}

TEST_F(SourceReorderTest, AnEffectHasItsPlaceInItsSourcesChainWithTheKeptBackOnesLoadedFirst)
{
    auto source = listed();
    auto kept = effect(kBalanceNodeUID);
    auto other = effect(kEqualizer10NodeUID);
    source->setEffects({kept});
    EXPECT_FALSE(kept->reorderPosition()) << "alone in its chain";
    EXPECT_FALSE(other->reorderPosition()) << "in no source";

    // The deferred records name both effects while the chain already holds the second one. Asking
    // for the place loads them, and the total is 2 rather than 3, so the record of the effect
    // already there adds no second copy.
    source->setDeferredEffects(TNModelSource::DeferredEffects{
        {Value(other->plist({StorageContext::store()})), Value(kept->plist({StorageContext::store()}))}, {LoadContext::load()}});
    EXPECT_EQ(kept->reorderPosition(), (TNQXReorderPosition{2, 2})) << "behind the effect that was kept back";
    EXPECT_FALSE(source->hasDeferredEffects());
    EXPECT_EQ(kept->reorderName(), kept->name());
}
