// AppIntentsTests: enumerations by raw value, entity descriptions, and the registry resolving strings off the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/AppIntents/AppEnum.h"
#include "platform/AppIntents/EntityRegistry.h"
#include "platform/Concurrency/Actor.h"
#include "platform/Concurrency/Task.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Array.h"

using namespace platform::appintents;
using platform::concurrency::Async;
using platform::foundation::Value;

namespace {

// Checks raw-value enumerations and the entity registry with two small sample types. The
// registered functions are started as tasks, and the World drives the queues until they finish:
// resolving begins on a global queue, then the query hops to the main actor. The registry is
// shared by the whole process, so a "Swatch" registered by one test is still there for the next
// one in the same run.
enum class Shade { light, dark };

} // namespace

// Stands outside the unnamed namespace because a specialisation must be declared in a namespace
// that encloses its template, and it has to come before the first use of AppEnum<Shade>.
template<>
struct platform::appintents::AppEnumDefinition<Shade> {
    static constexpr const char* typeName = "Shade";
    static constexpr std::array<AppEnumCase<Shade>, 2> cases {{{Shade::light, "light", "Light"}, {Shade::dark, "dark", "Dark"}}};
};

namespace {

// An entity of this file: its identifier is text, and resolving records the thread it ran on.
struct Swatch {
    using ID = std::string;
    ID id;
    static const TypeDisplayRepresentation& typeDisplayRepresentation()
    {
        // A local static gives one object for the whole run, so the returned reference stays
        // valid.
        static const TypeDisplayRepresentation type {"Swatch"};
        return type;
    }
    DisplayRepresentation displayRepresentation() const { return {"Swatch " + id, std::string("sub"), DisplayImage {{1, 2, 3}, true}}; }
    // "Width" comes before "Name" on purpose: sorting the keys would swap them, and the order
    // check in the resolving test would fail.
    std::vector<EntityProperty> properties() const { return {{"Width", 3}, {"Name", id}}; }
};

// Starts false, so the check also fails if the query never ran. Each entities() call overwrites
// it.
std::atomic<bool> s_resolvedOnMain {false};

class SwatchQuery : public EntityQuery<Swatch> {
public:
    Async<std::vector<Swatch>> entities(std::vector<std::string> identifiers) override
    {
        // Resolving arrives here from a global queue, so the hop must come before the thread is
        // recorded.
        co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
        s_resolvedOnMain = platform::dispatch::Queue::main()->isCurrent();
        std::vector<Swatch> found;
        for (const std::string& id : identifiers) {
            // "gone" plays an identifier whose model no longer exists. It is left out rather than
            // reported, so asking for it alone gives an empty list, which the registry turns into
            // no description.
            if (id != "gone")
                found.push_back(Swatch {id});
        }
        co_return found;
    }
    Async<std::vector<Swatch>> suggestedEntities() override { co_return std::vector<Swatch> {Swatch {"a"}, Swatch {"b"}}; }
};

} // namespace

TEST(AppEnum, RawValuesMatchExactlyAndTablesAreBuiltOnce)
{
    struct Row {
        const char* raw;
        std::optional<Shade> shade;
    };
    // The last three rows are near misses in case, trailing space and emptiness; each must give no
    // case rather than the closest one.
    const Row rows[] = {{"light", Shade::light}, {"dark", Shade::dark}, {"Dark", std::nullopt}, {"dark ", std::nullopt}, {"", std::nullopt}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(AppEnum<Shade>::fromRawValue(row.raw), row.shade);
    }
    EXPECT_EQ(AppEnum<Shade>::allCases(), (std::vector<Shade> {Shade::light, Shade::dark}));
    EXPECT_EQ(AppEnum<Shade>::rawValue(Shade::dark), "dark");
    EXPECT_EQ(AppEnum<Shade>::displayRepresentation(Shade::dark).title, "Dark");
    // Compares addresses, not contents: two equal tables built separately would fail here.
    EXPECT_EQ(&AppEnum<Shade>::caseDisplayRepresentations(), &AppEnum<Shade>::caseDisplayRepresentations());
    EXPECT_EQ(&AppEnum<Shade>::typeDisplayRepresentation(), &AppEnum<Shade>::typeDisplayRepresentation());
    EXPECT_EQ(AppEnum<Shade>::typeDisplayRepresentation().name, "Shade");
}

TEST(EntityRegistry, ResolvesOffTheMainThreadThroughTheQueryAndDescribesTheEntity)
{
    platform::testing::World world;
    registerEntityType<Swatch, SwatchQuery>();
    std::optional<RegisteredEntityType> type = EntityRegistry::shared().type("Swatch");
    ASSERT_TRUE(type);

    auto resolved = platform::concurrency::runTask(type->resolve, std::string("red"));
    auto gone = platform::concurrency::runTask(type->resolve, std::string("gone"));
    auto suggested = platform::concurrency::runTask(type->suggested);
    // Waits for all three tasks, since their results are read below and no order between them is
    // assumed.
    world.runUntil([&] { return resolved.isFinished() && gone.isFinished() && suggested.isFinished(); });

    EXPECT_TRUE(s_resolvedOnMain);
    const std::optional<Value> answer = resolved.result();
    // Stops the test here if nothing was resolved, because the lines below dereference the answer.
    ASSERT_TRUE(answer);
    const Value& description = *answer;
    EXPECT_EQ(*description.find("type")->string(), "Swatch");
    EXPECT_EQ(*description.find("id")->string(), "red");
    EXPECT_EQ(*description.find("title")->string(), "Swatch red");
    EXPECT_EQ(*description.find("subtitle")->string(), "sub");
    // The image was given the three bytes {1, 2, 3}, and the description reads 3.
    EXPECT_EQ(description.find("image")->find("bytes")->integerValue(), 3);
    EXPECT_EQ(description.find("image")->find("template")->boolean(), true);
    // The properties keep the entity's order, not an alphabetical one.
    const auto* properties = description.find("properties")->dictionary();
    // Has to be fatal, as the next line dereferences the first element.
    ASSERT_EQ(properties->size(), 2u);
    EXPECT_EQ(*properties->begin()->key.string(), "Width");
    EXPECT_FALSE(gone.result());
    EXPECT_EQ(suggested.result().count(), 2u);
}

TEST(EntityRegistry, ARegistrationOfTheSameNameReplacesTheEarlierOne)
{
    registerEntityType<Swatch, SwatchQuery>();
    registerEntityType<Swatch, SwatchQuery>();
    const std::vector<std::string> names = EntityRegistry::shared().typeNames();
    // Counts one name instead of comparing the whole list, because other tests may have registered
    // types in the same registry. The count is 1 whether or not "Swatch" was already there.
    EXPECT_EQ(std::count(names.begin(), names.end(), "Swatch"), 1);
    EXPECT_FALSE(EntityRegistry::shared().type("Nothing"));
}
