// QXInlineLinkLabelMarkup: Markdown read into plain text and a first link, and the label node built from them.
#include "QXInlineLinkLabelMarkup.h"

#include <cmark.h>

#include <memory>

#include "QXClasses.h"
#include "QXMarkupColor.h"
#include "QXMarkupFont.h"
#include "QXMarkupLabel.h"
#include "TNQXInlineLinkLabelView.h"
#include "platform/CoreGraphics/FontWeights.h"
#include "platform/Foundation/Strings.h"
#include "platform/Foundation/URL.h"

using platform::foundation::Value;

namespace {

// Two overloads let one deleter serve both handles. Freeing the document node frees the whole
// tree, so literals and URLs are copied into strings before that.
struct CmarkDeleter {
    void operator()(cmark_node* node) const { cmark_node_free(node); }
    void operator()(cmark_iter* iterator) const { cmark_iter_free(iterator); }
};

// cmark numbers its block types as one contiguous range. Code blocks and HTML blocks fall in it
// too, and as they keep their text on the block node itself, visit() adds none of it.
bool isBlock(cmark_node_type type)
{
    return type >= CMARK_NODE_FIRST_BLOCK && type <= CMARK_NODE_LAST_BLOCK;
}

// Walks the document once: leaf text in order, a line between blocks, and the
// first link's first run, which ends where any formatting inside it begins or ends.
class PlainTextCollector {
public:
    // One collector serves one walk, as the result is moved out and the flags are not reset.
    InlineMarkdown collect(cmark_node* document)
    {
        std::unique_ptr<cmark_iter, CmarkDeleter> iterator(cmark_iter_new(document));
        for (cmark_event_type event = cmark_iter_next(iterator.get()); event != CMARK_EVENT_DONE;
             event = cmark_iter_next(iterator.get())) {
            cmark_node* node = cmark_iter_get_node(iterator.get());
            visit(node, cmark_node_get_type(node), event == CMARK_EVENT_ENTER);
        }
        return std::move(m_result);
    }

private:
    void visit(cmark_node* node, cmark_node_type type, bool entering)
    {
        // The break is only noted here and written by append() with the next text, so nested
        // blocks give one line break and none comes first or last. A paragraph "a" before a list
        // item "b" enters list, item and paragraph, yet gives "a\nb".
        if (isBlock(type)) {
            if (entering && type != CMARK_NODE_DOCUMENT && m_sawBlockText)
                m_pendingBreak = true;
            return;
        }
        switch (type) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
        case CMARK_NODE_HTML_INLINE:
            if (type == CMARK_NODE_CODE)
                endRun();
            append(cmark_node_get_literal(node));
            if (type == CMARK_NODE_CODE)
                endRun();
            return;
        // Breaks go through append(), so link words that span two source lines have the same space
        // in their run as in the plain text, which the search in inlineLinkLabel() relies on.
        case CMARK_NODE_SOFTBREAK:
            append(" ");
            return;
        case CMARK_NODE_LINEBREAK:
            append("\n");
            return;
        case CMARK_NODE_LINK:
            if (entering && !m_result.firstLink && !m_inFirstLink) {
                const char* url = cmark_node_get_url(node);
                // A link with an empty destination is passed over: its words stay as plain text,
                // and a later link can still become the first.
                if (url && *url) {
                    m_inFirstLink = true;
                    m_runOpen = true;
                    m_destination = url;
                }
            } else if (!entering && m_inFirstLink) {
                m_inFirstLink = false;
                endRun();
            }
            return;
        // In a link whose words are "see " and an emphasized "this", entering the emphasis closes
        // the run, so the link's text is "see ".
        default:
            // Emphasis, strong text and images change the run's attributes.
            endRun();
            return;
        }
    }

    void append(const char* literal)
    {
        if (!literal)
            return;
        // Written to the plain text alone: when a link opens a new block its run is already open,
        // and the line break must not become part of the link's words.
        if (m_pendingBreak) {
            m_result.plainText += "\n";
            m_pendingBreak = false;
        }
        m_result.plainText += literal;
        m_sawBlockText = true;
        if (m_runOpen)
            m_runText += literal;
    }

    void endRun()
    {
        if (!m_runOpen)
            return;
        m_runOpen = false;
        if (!m_result.firstLink && !m_runText.empty())
            m_result.firstLink = InlineMarkdown::Link{m_runText, m_destination};
    }

    InlineMarkdown m_result;
    bool m_sawBlockText = false;
    bool m_pendingBreak = false;
    bool m_inFirstLink = false;
    bool m_runOpen = false;
    std::string m_runText;
    std::string m_destination;
};

MarkupDictionary linkPainter()
{
    return {
        {"nsClass", Value(QXClass("QXStringPainter"))},
        {"qxFontColor", Value(QXMarkupColor::catalog("content").info())},
        {"qxFontSize", markupCGFloat(13)},
        {"qxFontWeight", Value(QXMarkupFont::weightNames()[QXMarkupFont::nearestWeight(platform::graphics::kFontWeightRegular)])},
        {"qxHAlign", markupCGFloat(0.5)},
        {"qxVAlign", markupCGFloat(0.5)},
        {"qxLineBreakMode", markupUnsigned(4)},
    };
}

} // namespace

std::optional<InlineMarkdown> parseInlineMarkdown(std::string_view markdown)
{
    // The parser takes any bytes and never reports an error; text that is no UTF-8 is the one text it must refuse.
    if (!platform::foundation::isValidUTF8(markdown))
        return std::nullopt;
    std::unique_ptr<cmark_node, CmarkDeleter> document(cmark_parse_document(markdown.data(), markdown.size(), CMARK_OPT_DEFAULT));
    if (!document)
        return std::nullopt;
    return PlainTextCollector().collect(document.get());
}

// Falls back step by step: text that cannot be parsed gives a label of the raw Markdown, and text
// without a link, or whose destination is no URL, a label of the plain text.
QXMarkupNode inlineLinkLabel(std::string_view markdown)
{
    const std::optional<InlineMarkdown> parsed = parseInlineMarkdown(markdown);
    if (!parsed)
        return QXMarkupLabel::label(std::string(markdown));
    const std::string& plain = parsed->plainText;
    if (!parsed->firstLink)
        return QXMarkupLabel::label(plain);
    const std::optional<platform::foundation::URL> url = platform::foundation::URL::fromString(parsed->firstLink->destination);
    const std::string& linkText = parsed->firstLink->text;
    const size_t at = plain.find(linkText);
    if (!url || at == std::string::npos)
        return QXMarkupLabel::label(plain);
    // With plain text "See docs" and link text "docs", at is 4: "See " stays in front, the tag
    // pair encloses "docs" and nothing follows.
    const std::string display = plain.substr(0, at) + "<link:{\"qxFontWeight\":\"regular\"}>" + linkText + "</link>"
        + plain.substr(at + linkText.size());

    TNQXRegisterInlineLinkLabelView();
    QXMarkupNode node;
    node.attributes = QXMarkupNode::infoAttributes({});
    node.generatedNameStem = "inlineLinkLabel";
    // The tagged text says only where the link is; its words and destination go to the view in
    // tnLinkText and tnLinkURL, the latter as the parsed URL writes it.
    node = node.attribute("nsClass", Value(QXClass("TNQXInlineLinkLabelView")))
               .attribute("qxDefaultValue", Value(display))
               .attribute("qxLiveMeasure", true)
               .attribute("qxForePainter", Value(linkPainter()))
               .inlineMarkup()
               .attribute("tnLinkText", Value(linkText))
               .attribute("tnLinkURL", Value(url->absoluteString()))
               .attribute("axIsIgnored", false);
    return node;
}
