// Approximate equality: the leaf, data, array and dictionary rules, and the difference path they report along.
#include "ApproximatelyEquatable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <set>
#include <vector>

#include "HDXDeviceManager.h"
#include "TNAudioDebugLog.h"
#include "TNAudioDescription.h"
#include "platform/Foundation/PropertyList.h"

using platform::foundation::Array;
using platform::foundation::Data;
using platform::foundation::Dictionary;
using platform::foundation::Value;

std::atomic<bool> ApproximatelyEquatablePrintDifferences{false};

namespace {

const char* const kIgnoredKeys[] = {"uuid", "uid", "signature", "audioUnitUUID"};
constexpr std::string_view kDeviceArchivePrefix = "HDXDevice:{";

bool printing()
{
    return ApproximatelyEquatablePrintDifferences.load(std::memory_order_relaxed);
}

// Where the current comparison stands. Per thread: a comparison on another
// thread while one prints would otherwise corrupt both.
struct DifferencePath {
    std::vector<std::string> components;
    std::vector<bool> levelMarks;
};
thread_local DifferencePath t_path;

// One comparison level; ends itself on every way out.
class Level {
public:
    Level()
    {
        if (printing())
            t_path.levelMarks.push_back(false);
    }
    ~Level()
    {
        if (printing() && !t_path.levelMarks.empty())
            t_path.levelMarks.pop_back();
    }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;
};

class Component {
public:
    explicit Component(const std::string& text)
    {
        if (printing())
            t_path.components.push_back(text);
    }
    ~Component()
    {
        if (printing() && !t_path.components.empty())
            t_path.components.pop_back();
    }
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
};

bool levelMarked()
{
    return printing() && !t_path.levelMarks.empty() && t_path.levelMarks.back();
}

template<typename Builder>
void report(Builder message)
{
    if (!printing())
        return;
    TNAudioDebugLog([&] {
        std::string path;
        for (size_t i = 0; i < t_path.components.size(); ++i) {
            if (i)
                path += '.';
            path += t_path.components[i];
        }
        return path + message();
    });
    if (printing() && !t_path.levelMarks.empty())
        t_path.levelMarks.back() = true;
}

template<typename T>
std::string pair(const char* what, const T& a, const T& b)
{
    return std::string(what) + TNAudioDescription(a) + " vs " + TNAudioDescription(b);
}

bool doublesEqual(double a, double b)
{
    if (std::fabs(a - b) < 0.0001)
        return true;
    report([&] { return pair(" Double values differ: ", a, b); });
    return false;
}

// A number inside a container: number objects (Booleans among them) as doubles.
std::optional<double> numberOf(const Value& value)
{
    if (const auto* number = value.number())
        return number->doubleValue();
    if (auto flag = value.boolean(); flag && value.isBoolean())
        return *flag ? 1.0 : 0.0;
    return std::nullopt;
}

bool elementsEqual(const Value& a, const Value& b)
{
    std::optional<double> left = numberOf(a);
    std::optional<double> right = numberOf(b);
    if (left && right)
        return doublesEqual(*left, *right);
    return approximatelyEqual(a, b);
}

std::string keyText(const Value& key)
{
    const std::string* text = key.string();
    return text ? *text : key.description();
}

bool isIgnoredKey(const Value& key)
{
    std::string text = keyText(key);
    return std::any_of(std::begin(kIgnoredKeys), std::end(kIgnoredKeys), [&](const char* ignored) { return text == ignored; });
}

std::vector<Value> keysWithoutIgnored(const Dictionary& dictionary)
{
    std::vector<Value> keys;
    for (const auto& entry : dictionary) {
        if (!isIgnoredKey(entry.key))
            keys.push_back(entry.key);
    }
    return keys;
}

std::string describeKeys(const std::vector<Value>& keys)
{
    std::string text = "[";
    for (size_t i = 0; i < keys.size(); ++i)
        text += (i ? ", " : "") + keyText(keys[i]);
    return text + "]";
}

bool sameKeys(const std::vector<Value>& a, const Dictionary& other, size_t otherCount)
{
    if (a.size() != otherCount)
        return false;
    return std::all_of(a.begin(), a.end(), [&](const Value& key) { return other.contains(key); });
}

std::optional<Dictionary> dictionaryFromPropertyList(const Data& data)
{
    auto plist = platform::foundation::PropertyList::read(data);
    if (!plist.ok() || !plist.value().dictionary())
        return std::nullopt;
    return *plist.value().dictionary();
}

bool isDeviceArchive(const Data& data)
{
    return data.size() >= kDeviceArchivePrefix.size()
        && std::memcmp(data.begin(), kDeviceArchivePrefix.data(), kDeviceArchivePrefix.size()) == 0;
}

std::string_view textOf(const Data& data)
{
    return std::string_view(reinterpret_cast<const char*>(data.begin()), data.size());
}

} // namespace

bool approximatelyEqual(double a, double b)
{
    return doublesEqual(a, b);
}

bool approximatelyEqual(float a, float b)
{
    if (std::fabs(a - b) < 0.0001f)
        return true;
    report([&] { return pair(" Float values differ: ", a, b); });
    return false;
}

bool approximatelyEqual(int64_t a, int64_t b)
{
    if (a == b)
        return true;
    report([&] { return pair(" Int values differ: ", a, b); });
    return false;
}

bool approximatelyEqual(bool a, bool b)
{
    if (a == b)
        return true;
    report([&] { return pair(" Bool values differ: ", a, b); });
    return false;
}

bool approximatelyEqual(const std::string& a, const std::string& b)
{
    // Canonical equivalence, as the platform's string equality has it.
    if (Value(a) == Value(b))
        return true;
    report([&] { return pair(" String values differ: ", a, b); });
    return false;
}

bool approximatelyEqual(const Data& a, const Data& b)
{
    if (a == b)
        return true;
    if (isDeviceArchive(a) && isDeviceArchive(b)) {
        auto manager = HDXDeviceManager::sharedDeviceManager();
        auto left = manager->deviceFromArchive(textOf(a));
        auto right = manager->deviceFromArchive(textOf(b));
        // Two archives that name no device are not taken as equal: what they
        // name is compared below, so a change between them is not missed.
        if (left && left == right)
            return true;
    }
    std::optional<Dictionary> left = dictionaryFromPropertyList(a);
    std::optional<Dictionary> right = dictionaryFromPropertyList(b);
    if (left && right) {
        if (approximatelyEqual(*left, *right))
            return true;
        report([&] { return " XML Data values differ: " + Value(*left).description() + " vs " + Value(*right).description(); });
        return false;
    }
    report([] { return std::string(" Data values differ"); });
    return false;
}

bool approximatelyEqual(const Array& a, const Array& b)
{
    Level level;
    if (a.size() != b.size()) {
        if (!levelMarked())
            report([&] { return pair(" Array counts differ: ", a.size(), b.size()); });
        return false;
    }
    for (size_t index = 0; index < a.size(); ++index) {
        Level elementLevel;
        Component component("[" + std::to_string(index) + "]");
        if (!elementsEqual(a[index], b[index])) {
            if (!levelMarked())
                report([&] { return " Element differs: " + a[index].description() + " vs " + b[index].description(); });
            return false;
        }
    }
    return true;
}

bool approximatelyEqual(const Dictionary& a, const Dictionary& b)
{
    Level level;
    std::vector<Value> leftKeys = keysWithoutIgnored(a);
    std::vector<Value> rightKeys = keysWithoutIgnored(b);
    if (!sameKeys(leftKeys, b, rightKeys.size())) {
        if (!levelMarked()) {
            report([&] {
                std::vector<Value> difference;
                for (const Value& key : leftKeys) {
                    if (std::find(rightKeys.begin(), rightKeys.end(), key) == rightKeys.end())
                        difference.push_back(key);
                }
                for (const Value& key : rightKeys) {
                    if (std::find(leftKeys.begin(), leftKeys.end(), key) == leftKeys.end())
                        difference.push_back(key);
                }
                return " Dictionary keys differ: " + describeKeys(difference) + " keys: " + describeKeys(leftKeys) + " vs "
                    + describeKeys(rightKeys);
            });
        }
        return false;
    }
    for (const Value& key : leftKeys) {
        const Value* left = a.find(key);
        const Value* right = b.find(key);
        if (!left || !right) {
            if (!levelMarked())
                report([&] { return " Dictionary value missing for key: " + keyText(key); });
            return false;
        }
        Level valueLevel;
        Component component(keyText(key));
        if (!elementsEqual(*left, *right)) {
            if (!levelMarked())
                report([&] { return " Value differs: " + left->description() + " vs " + right->description(); });
            return false;
        }
    }
    return true;
}

bool approximatelyEqual(const Value& a, const Value& b)
{
    std::optional<double> left = a.number() || a.isBoolean() ? numberOf(a) : std::nullopt;
    std::optional<double> right = b.number() || b.isBoolean() ? numberOf(b) : std::nullopt;
    if (left && right)
        return doublesEqual(*left, *right);
    if (a.data() && b.data())
        return approximatelyEqual(*a.data(), *b.data());
    if (a.array() && b.array())
        return approximatelyEqual(*a.array(), *b.array());
    if (a.dictionary() && b.dictionary())
        return approximatelyEqual(*a.dictionary(), *b.dictionary());
    return a == b;
}

bool isApproximatelyEqual(const Dictionary& receiver, const Dictionary& other, const std::string& ignoring)
{
    Dictionary left = receiver;
    Dictionary right = other;
    left.remove(Value(ignoring));
    right.remove(Value(ignoring));
    return approximatelyEqual(left, right);
}
