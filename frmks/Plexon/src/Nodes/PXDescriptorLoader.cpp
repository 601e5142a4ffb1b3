/*
 * Reads a node descriptor's markup resource and evaluates it into a Value. Two process-wide slots
 * can change this: one replaces the load itself, the other the directory that holds the resources.
 */
#include "MarkupParser.h"
#include "PXNodeUI.h"

using Value = platform::foundation::Value;

namespace {

PXDescriptorLoader::Replacement& replacement()
{
    // Allocated once and never freed, so the slot stays usable while other statics are destroyed
    // at exit.
    static auto& slot = *new PXDescriptorLoader::Replacement;
    return slot;
}

std::optional<std::filesystem::path>& resourceOverride()
{
    static auto& slot = *new std::optional<std::filesystem::path>;
    return slot;
}

} // namespace

PXDescriptorLoader::PXDescriptorLoader(std::filesystem::path resourceURL, std::string markupDirectory)
    : m_reader{std::move(resourceURL), std::vector<std::string>{std::move(markupDirectory)}}
{
}

PXDescriptorLoader::PXDescriptorLoader(std::filesystem::path resourceURL) : m_reader{std::move(resourceURL), std::nullopt} { }

Value PXDescriptorLoader::originalLoadJavaScriptInfo() const
{
    auto text = m_reader.read();
    if (!text)
        MarkupParser::fatalResourceError();
    return MarkupParser::evaluate(*text);
}

Value PXDescriptorLoader::loadJavaScriptInfo() const
{
    // The replacement receives this loader and may call originalLoadJavaScriptInfo; calling
    // loadJavaScriptInfo from it would recurse.
    return replacement() ? replacement()(*this) : originalLoadJavaScriptInfo();
}

void PXDescriptorLoader::setLoadJavaScriptInfoReplacement(Replacement newReplacement)
{
    replacement() = std::move(newReplacement);
}

std::filesystem::path PXNodeUI::frameworkResourceURL()
{
    return resourceOverride().value_or(std::filesystem::path(PLEXON_RESOURCES_DIR));
}

void plexon_testing::setFrameworkResourceURL(std::optional<std::filesystem::path> url)
{
    resourceOverride() = std::move(url);
}
