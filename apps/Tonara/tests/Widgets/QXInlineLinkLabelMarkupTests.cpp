// QXInlineLinkLabelMarkupTests: Markdown with one link made into the inline-link label: the Markdown removed, only the
// first link marked where its text first occurs, raw text for what does not parse, a plain label without a usable
// link, and the view built from the node exposing a link only with a URL.
#include "QXInlineLinkLabelMarkup.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "QXInfo.h"
#include "QXMarkupLabel.h"
#include "TNApplicationMarkup.h"
#include "TNQXInlineLinkLabelView.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

std::string text(const QXMarkupNode& node, const char* key)
{
    // A missing attribute and one that is not a string both read as "", so a comparison with real
    // text fails without dereferencing null.
    const Value* value = node.attributes.find(key);
    return value && value->string() ? *value->string() : std::string();
}

// The text a plain label shows.
std::optional<std::string> plainLabelText(const QXMarkupNode& node)
{
    // A node with a link gives no value at all, which equals no string, so a link label can't pass
    // for a plain one even if its text happens to match.
    if (node.attributes.contains("tnLinkText"))
        return std::nullopt;
    return text(node, "qxDefaultValue");
}

TEST(InlineLinkLabelMarkup, TheFirstLinksFirstOccurrenceIsMarkedAndEverythingElseIsPlain)
{
    struct Case {
        const char* what;
        std::string markdown;
        // The display text with the link tag, and the link's text and URL; none for a plain label showing `plain`.
        std::optional<std::string> display;
        std::string linkText;
        std::string url;
        std::string plain;
    };
    // Every marked case expects this same opening tag, with the attributes of the link's run as
    // JSON inside it.
    const std::string open = "<link:{\"qxFontWeight\":\"regular\"}>";
    // The tag goes where the link's text first occurs, not where the link stood: in "The guide:
    // see the [guide](…)" it lands on the word at offset 4 and the real link's word stays plain.
    // In the URL case "%mp" is no valid percent escape. In the raw case the byte C3 opens a
    // two-byte UTF-8 sequence but a space follows it, so the text is not valid UTF-8 and even the
    // link's brackets are kept. In the last case the emphasis splits the link into "the " and
    // "best guide", and only the first run is marked, its trailing space included.
    const Case cases[] = {
        {"one link", "Read the [guide](https://example.com/guide) first.", "Read the " + open + "guide</link> first.", "guide",
            "https://example.com/guide", ""},
        {"no link, emphasis removed", "Some *very* **plain** text", std::nullopt, "", "", "Some very plain text"},
        {"two links: the first only", "[One](https://one.example) and [two](https://two.example)",
            open + "One</link> and two", "One", "https://one.example", ""},
        {"the link text occurs earlier", "The guide: see the [guide](https://example.com)",
            "The " + open + "guide</link>: see the guide", "guide", "https://example.com", ""},
        {"a URL that is no URL", "See [this](http://exa%mple.com)", std::nullopt, "", "", "See this"},
        {"a link without a destination", "See [this]()", std::nullopt, "", "", "See this"},
        {"text that does not parse: raw", "caf\xC3 [x](https://x.example)", std::nullopt, "", "", "caf\xC3 [x](https://x.example)"},
        {"emphasis inside the link ends its run", "Open [the *best* guide](https://g.example)",
            "Open " + open + "the </link>best guide", "the ", "https://g.example", ""},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        const QXMarkupNode node = inlineLinkLabel(each.markdown);
        // Without an expected display text the case wants a plain label, and the link attributes
        // checked further down do not exist on it.
        if (!each.display) {
            EXPECT_EQ(plainLabelText(node), each.plain);
            // The whole node is compared, so a stray attribute or a different name stem fails even
            // when the text shown is right.
            EXPECT_EQ(node, QXMarkupLabel::label(each.plain)) << "the toolkit's plain label";
            continue;
        }
        EXPECT_EQ(node.generatedNameStem, "inlineLinkLabel");
        EXPECT_TRUE(node.children.empty());
        EXPECT_EQ(text(node, "qxDefaultValue"), *each.display);
        EXPECT_EQ(text(node, "tnLinkText"), each.linkText);
        EXPECT_EQ(text(node, "tnLinkURL"), each.url);
        EXPECT_EQ(node.attributes.find("qxLiveMeasure")->boolValue(), true);
        EXPECT_EQ(node.attributes.find("axIsIgnored")->boolValue(), false);
        // The painter is a dictionary nested in the node's attributes. The pointer is null if the
        // value is of another type, and the assertion after it stops the test before the lookups
        // use it.
        const Dictionary* painter = node.attributes.find("qxForePainter")->dictionary();
        ASSERT_TRUE(painter);
        EXPECT_EQ(painter->find("qxUseInlineMarkup")->boolValue(), true);
        EXPECT_EQ(painter->find("qxFontSize")->doubleValue(), 13);
        EXPECT_EQ(*painter->find("qxFontWeight"), Value("regular"));
        EXPECT_EQ(painter->find("qxLineBreakMode")->doubleValue(), 4);
    }
}

TEST(InlineLinkLabelMarkup, TheViewOffersALinkOnlyWithAURL)
{
    TNInstallApplicationMarkup();
    const QXMarkupNode node = inlineLinkLabel("Read the [guide](https://example.com/guide) first.");
    struct Case {
        const char* what;
        std::optional<Value> url;
        bool hasURL;
    };
    // The absent URL and the malformed one are separate rows because the view has to treat both as
    // no link: checking only that the attribute is present would let "not a url" through.
    const Case cases[] = {
        {"the node's URL", Value("https://example.com/guide"), true},
        {"no URL", std::nullopt, false},
        {"a URL that is no URL", Value("not a url"), false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        // Each case changes its own dictionary compiled from the constant node, so a URL set or
        // removed in one case does not carry over to the next.
        Dictionary info = node.compileInfo();
        if (each.url)
            info.set(Value("tnLinkURL"), *each.url);
        else
            info.remove(Value("tnLinkURL"));
        auto view = std::make_shared<TNQXInlineLinkLabelView>(CGRectMake(0, 0, 300, 20));
        ASSERT_TRUE(view->vlSetInfo(QXInfo::infoWithDictionary(Value(info))).ok());
        // The link's text is expected in all three cases; only the URL decides whether the view
        // reports a link. A view that dropped the text along with a bad URL would fail here.
        EXPECT_EQ(view->linkText(), "guide");
        EXPECT_EQ(view->hasLinkURL(), each.hasURL);
    }
}

} // namespace
