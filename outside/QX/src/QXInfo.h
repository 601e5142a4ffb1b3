// QXInfo: one markup info, its typed reads, and the process-wide registry of named infos.
#pragma once

// An info is a dictionary of markup keys. The registry holds named infos;
// mergeInfoDictionary() adds a dictionary of them, a name merged again
// having its keys replaced one by one. An info inherits from the info named
// by its "+" key (a name, or an array of names applied in order), its own
// keys overriding; nested dictionaries inherit the same way when they are
// read as child infos or colours. "BaseColor" is always registered: the
// defaults every colour info starts from.
//
// Reads never fail: a missing key or a value of another kind gives the
// default. Numbers are single precision in markup, so floatForKey() reads a
// float and widens it. Styles are names of variants: a style's dictionary
// inside an info overrides the info's keys while that style is asked for,
// after the registry's appearance styles.
//
// An info knows the key it sits under and the info it sits in: a child
// info (childInfoForKey, childInfoArrayForKey, which keys the n-th entry of
// "qxChildren" as "qxChildren.n") is the same one while it lives and keeps its parent,
// so keyPath() names where it sits in the markup of its topmost info. The
// objects made from an info's children are kept, weakly, under the
// children's keys (objectForChildKey). Values inside infos may be objects
// (platform/Foundation's ObjectValue): a class descriptor under "nsClass",
// actions, script functions.
//
// Colours: "qxP3HexColor" (or "qxHexColor") is a number 0xRRGGBB or a hex
// text; "qxAlpha", "qxMixPercent", "qxDesaturate" and "qxDarken" are in
// percent ("BaseColor" gives 100, 0, 0, 0). A shadow is a colour info with
// "qxBlur" and "qxOffset" (vertical, as stored), or the older
// "qxShadowColor", "qxShadowBlur", "qxShadowOffsetX/Y". Radii are
// "qxCornerRadius" (one number or four) or "qxCornerRadii" ("5,5,0,0").
//
// The fields "_markup", "_parent" and "_objects" are readable by name
// (fieldNamed) unless switched off, when they read as missing.
//
// The registry is safe from any thread. Infos are immutable values but for
// the children and objects they keep, which are guarded.
//
//     QXInfo::mergeInfoDictionary(Dictionary{{"Knob", Dictionary{{"+", "Control"}, {"qxSize", 12}}}});
//     auto knob = QXInfo::infoForKey("Knob");
//     double size = knob->floatForKey("qxSize", 10);

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <map>
#include <mutex>
#include <variant>

#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"
#include "platform/ObjectRuntime/ClassRegistry.h"

#include "QXColor.h"

inline constexpr const char* QXInfoErrorDomain = "QXInfoErrorDomain";

struct QXEdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    bool operator==(const QXEdgeInsets&) const = default;
};

struct QXShadow {
    QXColor color{0, 0, 0, 1.0 / 3};
    double offsetX = 0;
    double offsetY = -1;
    double blurRadius = 3;
    bool operator==(const QXShadow&) const = default;
};

struct QXPainterInfo;

class QXInfo : public std::enable_shared_from_this<QXInfo> {
public:
    using Value = platform::foundation::Value;
    using Styles = std::vector<std::string>;

    // The infos inheritance may go through before a chain counts as a cycle.
    static constexpr int kMaxInheritance = 16;
    // How deep markup may nest dictionaries and arrays: a whole window (a sidebar holding its sheet's list, beside
    // a scrolling detail column) nests some 50 deep, each view taking two levels and its painters' styles more.
    static constexpr int kMaxNesting = 64;

    // Refuses, merging nothing, a dictionary that is not one of names to
    // info dictionaries, or whose markup is bad (validateMarkup), with an
    // error naming the entry and key.
    [[nodiscard]] static platform::Result<void> mergeInfoDictionary(const Value& dictionary);
    // The named info with its inheritance applied, or none (also for a
    // name whose "+" chain names a missing info or goes round).
    static std::shared_ptr<QXInfo> infoForKey(const std::string& name);
    // Checks the kinds of the markup keys this runtime reads, depth first; the
    // error names the path of the first bad key ("qxChildren.1.qxFlex").
    [[nodiscard]] static platform::Result<void> validateMarkup(const Value& info);

    static Styles appearanceStyles();
    static void setAppearanceStyles(Styles styles);
    // The appearance's mode name ("lightMode", "darkMode") becomes the one appearance style; empty, none.
    static void setAppearanceMode(const std::string& mode);

    // An info of a dictionary, its "+" resolved through the registry.
    static std::shared_ptr<QXInfo> infoWithDictionary(const Value& dictionary);
    // The same, under `key`, as a topmost info; none when "+" names a missing info.
    static std::shared_ptr<QXInfo> infoWithKey(std::string key, const Value& plist);

    const std::string& name() const { return m_name; }
    // The key it sits under: its name for a named info, "" for one made of a bare dictionary.
    const std::string& key() const { return m_key; }
    // The info it sits in; none for a topmost info.
    const std::shared_ptr<const QXInfo>& parent() const { return m_parent; }
    // Its place below its topmost info ("qxChildren.1.qxForePainter"); "" for the topmost.
    std::string keyPath() const;
    // `key` below this info's place.
    std::string keyPathFor(std::string_view key) const;
    // The resolved dictionary, without "+".
    const Value& dictionary() const { return m_dictionary; }
    const Value* objectForKey(std::string_view key) const { return m_dictionary.find(key); }
    bool hasKey(std::string_view key) const { return objectForKey(key) != nullptr; }

    double floatForKey(std::string_view key, double defaultValue) const;
    int64_t integerForKey(std::string_view key, int64_t defaultValue) const;
    bool boolForKey(std::string_view key, bool defaultValue) const;
    std::string stringForKey(std::string_view key, std::string defaultValue = {}) const;
    // A dictionary ({"t","l","b","r"} or the long names; missing sides 0), an
    // array of four (top, left, bottom, right) or one number for every side.
    QXEdgeInsets insetsForKey(std::string_view key, QXEdgeInsets defaultValue) const;

    // A dictionary, or the name of a registered info; the same child each time.
    std::shared_ptr<QXInfo> childInfoForKey(std::string_view key) const;
    // None when the key holds no array; entries that are no info are left out.
    std::optional<std::vector<std::shared_ptr<QXInfo>>> childInfoArrayForKey(std::string_view key) const;

    // This info with the appearance styles and then `styles` applied.
    std::shared_ptr<QXInfo> infoWithStyles(const Styles& styles) const;
    // A hex text, a colour name or info name, or a colour dictionary
    // ("qxP3HexColor", "qxHexColor" or "qxColorName"; "qxAlpha";
    // "qxMixToward" with "qxMixPercent"; "qxDesaturate").
    std::optional<QXColor> colorForKey(std::string_view key, const Styles& styles = {}) const;
    std::optional<QXShadow> shadowForKey(std::string_view key, const Styles& styles = {}) const;
    // A number, or a weight's name ("ultraLight" … "black"), on the platform's −1…1 scale.
    double fontWeightForKey(std::string_view key, double defaultValue) const;
    std::optional<QXPainterInfo> painterForKey(std::string_view key, const Styles& styles = {}) const;

    using Instance = platform::runtime::RuntimeInstance;
    // The object made from the child under `key`, while it lives.
    std::shared_ptr<Instance> objectForChildKey(std::string_view key) const;
    void setObjectForChildKey(const std::string& key, const std::shared_ptr<Instance>& object) const;
    // The children made so far that still live, by key.
    std::map<std::string, std::shared_ptr<QXInfo>> childInfos() const;

    using Objects = std::map<std::string, std::shared_ptr<Instance>>;
    using Field = std::variant<Value, std::shared_ptr<const QXInfo>, Objects>;
    // "_markup" (the dictionary), "_parent" (the parent info, none for the
    // topmost) and "_objects" (the living objects by key); nothing for
    // another name or a field switched off.
    std::optional<Field> fieldNamed(std::string_view name) const;
    // Any thread; for tests of code that must do without a field.
    static void setFieldMissing(std::string_view name, bool missing);
    // Cuts the links to what the info made: its objects and child infos are
    // no longer found through it (made again when asked for). Answers the
    // objects that still lived, for the caller to let go of when it is done.
    Objects clearObjects() const;

    struct PassKey {
        explicit PassKey() = default;
    };
    QXInfo(PassKey, std::string name, Value dictionary, std::string key = {}, std::shared_ptr<const QXInfo> parent = nullptr)
        : m_name(std::move(name)), m_key(std::move(key)), m_parent(std::move(parent)), m_dictionary(std::move(dictionary))
    {
    }

private:
    std::shared_ptr<QXInfo> childOf(const std::string& key, const Value& value) const;

    std::string m_name;
    std::string m_key;
    std::shared_ptr<const QXInfo> m_parent;
    Value m_dictionary;
    mutable std::mutex m_mutex;
    // Weak both: a child holds its parent, and an object its info.
    mutable std::map<std::string, std::weak_ptr<QXInfo>, std::less<>> m_children;              // Guarded by m_mutex.
    mutable std::map<std::string, std::weak_ptr<Instance>, std::less<>> m_objects;             // Guarded by m_mutex.
};

// "5.0,5.0,0.0,0.0": four radii, each a decimal text; nothing for any other text.
std::optional<std::vector<double>> QXParseCornerRadii(std::string_view text);

// What a painter draws with. Child painters draw over this one, in order.
struct QXPainterInfo {
    std::optional<QXColor> fillColor;
    std::optional<QXColor> strokeColor;
    double strokeWidth = 0;
    // Top left, top right, bottom right, bottom left.
    std::vector<double> radii{0, 0, 0, 0};
    std::vector<double> dash;
    QXEdgeInsets insets;
    double glideTime = 0;
    std::optional<QXShadow> shadow;
    std::vector<QXPainterInfo> children;
    std::shared_ptr<QXInfo> info;
};
