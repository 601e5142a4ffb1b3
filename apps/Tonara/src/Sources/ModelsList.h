// ModelsList and SourceList: the models root and its list of sources.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "QXModelTree.h"

class TNModelSource;
class TNAppModelSource;

// Main thread.
class SourceList : public QXModelTree {
public:
    std::string className() const override { return "SourceList"; }
    // The sources of the list, in list order.
    std::vector<std::shared_ptr<TNModelSource>> sources() const;
    // The application sources, in list order.
    std::vector<std::shared_ptr<TNModelSource>> appSources() const;
    // The model with that uid anywhere below the list, or none.
    std::shared_ptr<QXModelBase> descendantForUID(const std::string& uid);
};

// Main thread.
class ModelsList {
public:
    static ModelsList& shared();
    // Whether the models root exists yet (read before shared() would make it).
    static bool isCreated();

    bool successfullyLoaded = false;
    const std::shared_ptr<SourceList>& sourceList() const { return m_sourceList; }

private:
    ModelsList();
    std::shared_ptr<SourceList> m_sourceList;
};

// Whether the main popover's shared model exists; effects' editors are closed only then.
bool TNQXMainModelExists();
void TNQXMainModelSetExists(bool exists);
