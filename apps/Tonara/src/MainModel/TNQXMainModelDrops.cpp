// TNQXMainModel: applications dropped on the section lists become sources, favourites or exclusions, and an
// application picked in the add-favourite menu becomes a favourite.
#include "TNQXMainModel.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/AppKit/ItemProvider.h"

#include "MWApplicationReference+TNAudio.h"
#include "QXListDropImport.h"
#include "QXSelection.h"
#include "SourceList.h"
#include "TNAppModelSource.h"
#include "TNDropPayloads.h"
#include "TNSourceDrops.h"

namespace {

// A special source passes whatever neverCapture() says about it; for other applications
// neverCapture() alone decides.
bool mayBecomeSource(MWApplicationReference& reference)
{
    return isSpecialSource(reference) || !neverCapture(reference);
}

bool namesApplicationBundle(const platform::foundation::URL& url)
{
    // Only the last extension counts and its case does not: "Player.APP" passes, while
    // "Player.app.zip" yields ".zip" and is turned down.
    std::string extension = std::filesystem::path(url.path()).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return extension == ".app";
}

} // namespace

// Answers at most one reference. An application payload outranks the file URL of the same item,
// which is consulted only when there is no payload or neither payload reader makes anything of it.
std::vector<std::shared_ptr<MWApplicationReference>> TNQXMainModel::applicationReferences(const platform::appkit::ItemProvider& provider)
{
    if (provider.hasItemConformingTo(kApplicationContentType)) {
        if (std::optional<platform::foundation::Data> data = QXListDropImport::payloadData(kApplicationContentType, provider)) {
            platform::Result<std::shared_ptr<TNAppModelSource>> source = TNApplicationDrop(*data);
            if (source && *source && (*source)->appRef())
                return {(*source)->appRef()};
            // The payload was no whole source, or one without an application, so the same bytes
            // are tried as a bare reference.
            platform::Result<std::shared_ptr<MWApplicationReference>> reference = TNApplicationReferenceFromDrop(*data);
            if (reference && *reference) {
                (void)(*reference)->verifyApplicationFile();
                (void)(*reference)->verifyApplicationBundleID();
                return {*reference};
            }
            // Neither reading: what the provider's files say is all it brings.
        }
    }
    std::vector<std::shared_ptr<MWApplicationReference>> references;
    if (std::optional<platform::foundation::URL> url = QXListDropImport::fileURL(provider)) {
        // The name is tested before a reference is built, so documents and folders dropped on the
        // list end here.
        if (url->isFileURL() && namesApplicationBundle(*url)) {
            std::shared_ptr<MWApplicationReference> reference = MWApplicationReference::initWithPath(url->path());
            // A file that is gone, or a bundle that is now another application, is no application to add; nor is
            // this application, whose own sound is never a source.
            if (reference && reference->verifyApplicationFile() && reference->verifyApplicationBundleID()
                && reference->bundleID() != std::optional<std::string>(TNAppModelSource::kOwnBundleID))
                references.push_back(std::move(reference));
        }
    }
    return references;
}

std::vector<std::shared_ptr<TNAppModelSource>> TNQXMainModel::importApplicationsFrom(
    const std::vector<std::shared_ptr<platform::appkit::ItemProvider>>& providers, bool intoExcluded)
{
    // References are gathered from the providers first and turned into sources afterwards; both
    // passes keep the order of the drop. A null provider is passed over.
    std::vector<std::shared_ptr<MWApplicationReference>> references;
    for (const auto& provider : providers) {
        if (!provider)
            continue;
        for (auto& reference : applicationReferences(*provider))
            references.push_back(std::move(reference));
    }
    std::vector<std::shared_ptr<TNAppModelSource>> sources;
    for (const auto& reference : references) {
        // applicationReferences() does not ask this question, so payload and file references alike
        // are held to it here, before findOrMake() can make a source.
        if (!mayBecomeSource(*reference))
            continue;
        // A favourite stays listed while it is silent; an exclusion is no favourite.
        if (auto source = TNAppModelSource::findOrMake(reference, std::nullopt, !intoExcluded, true))
            sources.push_back(std::move(source));
    }
    return sources;
}

std::shared_ptr<TNAppModelSource> TNQXMainModel::addFavoriteWithReference(const std::shared_ptr<MWApplicationReference>& reference)
{
    // The null test has to come first, since mayBecomeSource() takes a reference to the object.
    if (!reference || !mayBecomeSource(*reference))
        return nullptr;
    // The order is read before findOrMake() runs, so it is the list as it stood before this pick.
    std::vector<std::shared_ptr<TNAppModelSource>> working = m_sources->applicationSources();
    std::shared_ptr<TNAppModelSource> source = TNAppModelSource::findOrMake(reference, std::nullopt, std::nullopt, true);
    if (!source)
        return nullptr;
    // An application already listed is taken out before it is appended, so it appears once and
    // last: picking B in A, B, C gives A, C, B, and the positions are numbered from that.
    std::erase(working, source);
    working.push_back(source);
    source->setFaved(true);
    source->setMenuBar(true);
    m_sources->renumberPositions(working);
    if (auto chosen = source->selection()) {
        // Whatever was selected is dropped first, which leaves the new favourite as the only
        // selected row.
        chosen->clear();
        chosen->selectAsAnchor(source->uid());
        chosen->setRevealUID(source->uid());
    }
    return source;
}
