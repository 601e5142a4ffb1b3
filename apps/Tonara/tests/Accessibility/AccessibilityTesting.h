// AccessibilityTesting: the small views the accessibility tests build trees of: elements with texts, controls, a
// markup view with info, a list row, a link label, and a recorder of the value-changed notices.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QXAccessibilityPeers.h"
#include "QXInfo.h"
#include "QXMarkupAccessibilityHostView.h"
#include "QXView.h"
#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/Control.h"

namespace accessibilitytest {

using platform::appkit::View;
using platform::foundation::Dictionary;
using platform::foundation::Value;

inline std::shared_ptr<QXInfo> infoOf(Dictionary dictionary)
{
    return QXInfo::infoWithDictionary(Value(std::move(dictionary)));
}

template<typename T>
std::shared_ptr<T> withInfo(std::shared_ptr<T> view, Dictionary info)
{
    EXPECT_TRUE(view->vlSetInfo(infoOf(std::move(info))).ok());
    return view;
}

inline std::shared_ptr<QXMarkupAccessibilityHostView> host(Dictionary info, CGRect frame = CGRectMake(0, 0, 200, 100))
{
    // Markup's accessibility wrapper marks every host as an element.
    if (!info.find("axIsIgnored"))
        info.set(Value("axIsIgnored"), Value(false));
    return withInfo(std::make_shared<QXMarkupAccessibilityHostView>(frame), std::move(info));
}

struct Texts {
    std::optional<std::string> title;
    std::optional<std::string> label;
    std::optional<Value> value;
    std::optional<std::string> help;
    std::string role;
};

template<typename T>
std::shared_ptr<T> told(std::shared_ptr<T> view, const Texts& texts)
{
    view->setAccessibilityElement(true);
    view->setAccessibilityTitle(texts.title);
    view->setAccessibilityLabel(texts.label);
    view->setAccessibilityValue(texts.value);
    view->setAccessibilityHelp(texts.help);
    view->setAccessibilityRole(texts.role);
    return view;
}

// A markup view (so it has info) that answers what it is told, and counts its presses.
class Element : public QXView {
public:
    explicit Element(CGRect frame = CGRectMake(0, 0, 50, 20)) : QXView(frame) { }
    bool accessibilityPerformPress() override
    {
        ++presses;
        return pressAnswer;
    }
    int presses = 0;
    bool pressAnswer = true;
};

inline std::shared_ptr<Element> element(const Texts& texts = {}) { return told(std::make_shared<Element>(), texts); }

// A control that takes the keyboard focus.
class TestControl : public Element, public platform::appkit::Control {
public:
    using Element::Element;
    bool acceptsFirstResponder() const override { return true; }
};

inline std::shared_ptr<TestControl> control(const Texts& texts = {})
{
    return told(std::make_shared<TestControl>(), texts);
}

class TestRow : public QXView, public QXAccessibilityListRow {
public:
    TestRow() : QXView(CGRectMake(0, 0, 300, 40)) { }
    View& rowView() override { return *this; }
    void reveal() override { ++reveals; }
    int reveals = 0;
};

class LinkLabel : public QXView, public QXAccessibilityLinkLabel {
public:
    LinkLabel(bool hasURL, std::optional<CGRect> rect) : QXView(CGRectMake(0, 0, 80, 20)), m_hasURL(hasURL), m_rect(rect) { }
    bool hasLinkURL() const override { return m_hasURL; }
    std::optional<CGRect> linkRects() const override { return m_rect; }

private:
    bool m_hasURL;
    std::optional<CGRect> m_rect;
};

// The views the value-changed notices since the last reset were posted on, in order.
inline std::vector<View*> valueChangedViews()
{
    std::vector<View*> views;
    for (const auto& notice : platform::appkit::AccessibilityNotifications::posted()) {
        if (notice.name == platform::appkit::kAccessibilityValueChangedNotification)
            views.push_back(notice.element.viewElement().get());
    }
    return views;
}

inline std::vector<std::string> titlesOf(const std::optional<platform::appkit::AccessibilityElements>& elements)
{
    std::vector<std::string> titles;
    for (const auto& each : elements.value_or(platform::appkit::AccessibilityElements{}))
        titles.push_back(each->accessibilityTitle().value_or("-"));
    return titles;
}

} // namespace accessibilitytest
