/*
 * Picks the sources out of the model tree and holds the process's single models root. Two flags
 * outside the objects tell whether the root and the main model exist, so asking creates neither.
 */
#include "ModelsList.h"

#include <atomic>

#include "TNModelSource.h"

std::vector<std::shared_ptr<TNModelSource>> SourceList::sources() const
{
    std::vector<std::shared_ptr<TNModelSource>> list;
    for (const auto& model : subModels()) {
        // Models of other kinds may sit in the tree and are passed over.
        if (auto source = std::dynamic_pointer_cast<TNModelSource>(model))
            list.push_back(std::move(source));
    }
    return list;
}

std::vector<std::shared_ptr<TNModelSource>> SourceList::appSources() const
{
    std::vector<std::shared_ptr<TNModelSource>> list;
    for (auto& source : sources()) {
        if (source->isAppSource())
            list.push_back(std::move(source));
    }
    return list;
}

std::shared_ptr<QXModelBase> SourceList::descendantForUID(const std::string& uid)
{
    std::shared_ptr<QXModelBase> found = modelWithUID(uid);
    // The search may return the list itself, which is no descendant of its own.
    return found.get() == this ? nullptr : found;
}

static std::atomic<bool> s_modelsListCreated{false};

ModelsList::ModelsList() : m_sourceList(std::make_shared<SourceList>())
{
    // Set only by the constructor and never cleared, as the root is never destroyed.
    s_modelsListCreated = true;
}

ModelsList& ModelsList::shared()
{
    static ModelsList* list = new ModelsList();  // Lives until the process ends.
    return *list;
}

bool ModelsList::isCreated()
{
    return s_modelsListCreated;
}

// Changes only through TNQXMainModelSetExists(), so whoever makes or drops the main model must
// report it.
static bool s_mainModelExists = false;

bool TNQXMainModelExists()
{
    return s_mainModelExists;
}

void TNQXMainModelSetExists(bool exists)
{
    s_mainModelExists = exists;
}
