// QXInlineLinkLabelMarkup: a one-line label written in Markdown with one link: the label node whose link text is
// marked for the inline-link label view, with the link's text and URL for it to open.
#pragma once

// Pure builders; main thread, as all markup is built. Only the first link
// becomes a link: its first run of text, marked where it first occurs in the
// text with the Markdown removed. Text that does not parse as Markdown
// (what is no UTF-8) shows as it came; text without a link, with a URL that
// is no URL, or whose link text cannot be found, gives a plain label of the
// text without its Markdown.
//
//     auto label = inlineLinkLabel("Read the [guide](https://example.com/guide) first.");

#include <optional>
#include <string>
#include <string_view>

#include "QXMarkupNode.h"

// A Markdown text's plain characters, and its first link's first run of text with the link's destination.
struct InlineMarkdown {
    std::string plainText;
    struct Link {
        std::string text;
        std::string destination;
    };
    std::optional<Link> firstLink;
};

// None when the text does not parse.
std::optional<InlineMarkdown> parseInlineMarkdown(std::string_view markdown);

QXMarkupNode inlineLinkLabel(std::string_view markdown);
