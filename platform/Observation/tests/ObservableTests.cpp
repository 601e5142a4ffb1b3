// ObservableTests: values reported to observers, manual and dependent keys, and removal.
#include "platform/Observation/Observable.h"

#include "platform/Foundation/Value.h"

#include <stdexcept>

#include <gtest/gtest.h>

using namespace platform::observation;

namespace {

// A model with an automatic key, a manual key, a read-only key and a key
// derived from the other two.
class Model : public Observable {
public:
    Model()
    {
        // The setter takes a float from 0 to 1. For a value of another type get() yields null, so
        // a string is refused before it is dereferenced, and 2.0f is refused by the range check;
        // both leave m_volume as it was.
        registerKey("volume", [this] { return AnyValue(m_volume); }, [this](const AnyValue& value) {
            const float* volume = value.get<float>();
            if (!volume || *volume < 0 || *volume > 1)
                return false;
            m_volume = *volume;
            return true;
        });
        // An empty name reads as an absent value. The setter accepts anything, and a value that is
        // not a string clears the name. The final false turns automatic notification off, so
        // writing through setValueForKey() changes the name silently.
        registerKey("name", [this] { return m_name.empty() ? AnyValue() : AnyValue(m_name); },
            [this](const AnyValue& value) {
                m_name = value.get<std::string>() ? *value.get<std::string>() : std::string();
                return true;
            },
            false);
        registerKey("uid", [] { return AnyValue("fixed"); });
        // The volume is shown as a whole percentage, with the fraction cut off: name "out" at 0.5
        // gives "out@50".
        registerKey("summary", [this] { return AnyValue(m_name + "@" + std::to_string(int(m_volume * 100))); });
        // Announcing a change of name or volume also announces summary, which has no setter and no
        // announcement of its own.
        registerDependentKeys("summary", {"name", "volume"});
    }
    void setName(std::string name)
    {
        // The announcement has to come before the assignment, while the getter still returns the
        // old value; the one after it lets observers be given the new value.
        willChangeValueForKey("name");
        m_name = std::move(name);
        didChangeValueForKey("name");
    }
    std::string m_name;
    float m_volume = 0.5f;
};

// Collects changes for later checks. The callback holds a plain pointer to the recorder, so the
// recorder must outlive the observation; the tests declare it before their tokens, which are then
// destroyed first.
struct Recorder {
    std::vector<Observable::Change> changes;
    Observable::Callback callback()
    {
        return [this](const Observable::Change& change) { changes.push_back(change); };
    }
};

} // namespace

TEST(Observable, ReportsTheValuesEachObserverAskedFor)
{
    struct Row {
        const char* name;
        unsigned options;
        size_t calls;          // on observe, then one change
        AnyValue firstNew;     // the first call's new value
        AnyValue lastOld;
        AnyValue lastNew;
        bool firstIsPrior;
    };
    // Volume goes from 0.5 to 0.75. Initial adds a call with 0.5 during observe(), and Prior adds
    // one before the write, so both rows count two calls. A value that was not asked for arrives
    // absent, such as the new value with Prior and Old.
    const Row rows[] = {
        {"new only", Observable::New, 1, 0.75f, AnyValue(), 0.75f, false},
        {"old and new", Observable::Old | Observable::New, 1, 0.75f, 0.5f, 0.75f, false},
        {"initial and new", Observable::Initial | Observable::New, 2, 0.5f, AnyValue(), 0.75f, false},
        {"prior and old", Observable::Prior | Observable::Old, 2, AnyValue(), 0.5f, AnyValue(), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Model model;
        Recorder recorder;
        auto token = model.observe("volume", row.options, recorder.callback());
        EXPECT_TRUE(model.setValueForKey(0.75f, "volume"));
        // Stops here on a wrong count, since front() and back() need a non-empty vector.
        ASSERT_EQ(recorder.changes.size(), row.calls);
        EXPECT_EQ(recorder.changes.front().newValue, row.firstNew);
        EXPECT_EQ(recorder.changes.front().isPrior, row.firstIsPrior);
        EXPECT_EQ(recorder.changes.back().oldValue, row.lastOld);
        EXPECT_EQ(recorder.changes.back().newValue, row.lastNew);
        EXPECT_FALSE(recorder.changes.back().isPrior);
    }
}

TEST(Observable, FailedWritesAnswerFalseAndKeepTheValue)
{
    struct Row {
        const char* name;
        AnyValue value;
        const char* key;
    };
    // The first two are turned down by the volume setter, the third has no setter to call, and the
    // last names a key that was not registered. In each case the stored values must stay at 0.5
    // and "fixed".
    const Row rows[] = {
        {"out of range", 2.0f, "volume"},
        {"wrong type", std::string("loud"), "volume"},
        {"read-only key", AnyValue("other"), "uid"},
        {"unknown key", AnyValue(1), "nonesuch"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Model model;
        EXPECT_FALSE(model.setValueForKey(row.value, row.key));
        EXPECT_EQ(model.valueForKey("volume"), AnyValue(0.5f));
        EXPECT_EQ(model.valueForKey("uid"), AnyValue("fixed"));
    }
    Model model;
    EXPECT_FALSE(model.valueForKey("nonesuch").isPresent());
}

TEST(Observable, ManualKeysAnnounceOnlyWhenTheClassDoes)
{
    Model model;
    Recorder recorder;
    auto token = model.observe("name", Observable::Old | Observable::New, recorder.callback());
    // The write succeeds and stores "quiet", yet nobody is told. The later announcement by
    // setName() still reports "quiet" as the old value, because old values come from the object's
    // state at that moment.
    EXPECT_TRUE(model.setValueForKey(AnyValue("quiet"), "name"));
    EXPECT_TRUE(recorder.changes.empty());
    model.setName("Speakers");
    ASSERT_EQ(recorder.changes.size(), 1u);
    EXPECT_EQ(recorder.changes[0].oldValue, AnyValue("quiet"));
    EXPECT_EQ(recorder.changes[0].newValue, AnyValue("Speakers"));
}

TEST(Observable, DependentKeysChangeWithTheKeysTheyDependOn)
{
    Model model;
    // Set directly on the field, before anyone observes, so this causes no announcement and only
    // shapes the first old value.
    model.m_name = "out";
    Recorder recorder;
    auto token = model.observe("summary", Observable::Old | Observable::New, recorder.callback());
    model.setValueForKey(0.25f, "volume");
    model.setName("in");
    // Reading a key is not a change, so the count stays at two: one for volume and one for name.
    model.valueForKey("uid");
    ASSERT_EQ(recorder.changes.size(), 2u);
    EXPECT_EQ(recorder.changes[0].oldValue, AnyValue("out@50"));
    EXPECT_EQ(recorder.changes[0].newValue, AnyValue("out@25"));
    EXPECT_EQ(recorder.changes[1].newValue, AnyValue("in@25"));
}

namespace {

// A key added from outside the class: "loud" follows "volume" without being registered.
class ExtendedModel : public Model {
protected:
    // Links loud to volume for announcements only; the value itself comes from
    // valueForUndefinedKey(), and both overrides are needed for observers to get old and new
    // values.
    std::vector<std::string> keysDerivedFrom(const std::string& key) const override
    {
        return key == "volume" ? std::vector<std::string> {"loud"} : std::vector<std::string> {};
    }
    AnyValue valueForUndefinedKey(const std::string& key) const override
    {
        // loud is true strictly above 0.75, so going from 0.5 to 1.0 turns it from false to true.
        return key == "loud" ? AnyValue(m_volume > 0.75f) : AnyValue();
    }
};

} // namespace

TEST(Observable, KeysASubclassDerivesAreAnnouncedWithTheirSource)
{
    ExtendedModel model;
    Recorder recorder;
    auto token = model.observe("loud", Observable::Old | Observable::New, recorder.callback());
    model.setValueForKey(1.0f, "volume");
    // Affects name and, through it, summary, but not loud, so no second change is recorded.
    model.setName("unrelated");
    ASSERT_EQ(recorder.changes.size(), 1u);
    EXPECT_EQ(recorder.changes[0].oldValue, AnyValue(false));
    EXPECT_EQ(recorder.changes[0].newValue, AnyValue(true));
}

TEST(Observable, ObservationsEndWithTheirTokenOrTheirObject)
{
    Recorder recorder;
    auto model = std::make_unique<Model>();
    auto kept = model->observe("volume", Observable::New, recorder.callback());
    {
        // This token dies at the closing brace, so the next write reaches one observer and not
        // two.
        auto dropped = model->observe("volume", Observable::New, recorder.callback());
    }
    model->setValueForKey(0.1f, "volume");
    EXPECT_EQ(recorder.changes.size(), 1u);
    model->removeObserver(kept);
    model->setValueForKey(0.2f, "volume");
    EXPECT_EQ(recorder.changes.size(), 1u);
    // kept still points to an observation, but it is no longer registered here, and a second
    // removal is an error rather than a no-op.
    EXPECT_THROW(model->removeObserver(kept), std::invalid_argument);
    auto outliving = model->observe("volume", Observable::New, recorder.callback());
    model.reset();
    outliving.reset();  // The object is gone; dropping the token is still safe.
}

namespace {

// An observable with a child observable and a property-list dictionary.
class Holder : public Observable {
public:
    Holder()
    {
        // A null child is reported as an absent value, not as a present null pointer, so a key
        // path ends at this step.
        registerKey("child", [this] { return child ? AnyValue(child) : AnyValue(); });
        registerKey("settings", [this] { return AnyValue(settings); });
    }
    std::shared_ptr<Model> child = std::make_shared<Model>();
    platform::foundation::Value settings {platform::foundation::Dictionary {
        {platform::foundation::Value("level"), platform::foundation::Value(3)}}};
};

} // namespace

TEST(Observable, KeyPathsStepThroughObjectsAndDictionaries)
{
    // Teaches AnyValue how to look up a key in a std::shared_ptr<Model>. It has to run before the
    // paths below are read, since the child step yields such a pointer.
    registerKeyPathsThrough<Model>();
    Holder holder;
    holder.child->setName("inner");
    struct Row {
        const char* path;
        AnyValue expected;
    };
    // A path of one key returns that value whole. settings.level is the number 3, which has no
    // keys of its own, so going deeper gives an absent value, as does a missing key at any step.
    const Row rows[] = {
        {"child.name", AnyValue("inner")},
        {"child.uid", AnyValue("fixed")},
        {"settings.level", AnyValue(platform::foundation::Value(3))},
        {"settings", AnyValue(holder.settings)},
        {"settings.missing", AnyValue()},
        {"child.nonesuch", AnyValue()},
        {"settings.level.deeper", AnyValue()},
        {"nonesuch.name", AnyValue()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(holder.valueForKeyPath(row.path), row.expected);
    }
    holder.child.reset();
    EXPECT_FALSE(holder.valueForKeyPath("child.name").isPresent()) << "an absent step ends the path";
}
