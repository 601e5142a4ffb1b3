// The controller table's upkeep: retiring controllers by graph uid, and its dump in the debug log.

#include <algorithm>
#include <set>
#include <vector>

#include "HDXDevice.h"
#include "TNAudioImmediateDispatch.h"
#include "TNGraphControlDebug.h"
#include "TNGraphController.h"
#include "TNModelSource.h"
#include "WLGraph.h"

bool TNGraphController::matchesGraphUID(const std::string& graphUID) const
{
    if (m_graph && m_graph->uid() == graphUID)
        return true;
    // A controller whose graph could not be made is found by the uid it would register.
    return this->graphUID() == graphUID;
}

void TNGraphController::retireControllersMatchingGraphUID(const std::string& graphUID, const TNGraphController* excluding)
{
    std::vector<std::pair<ControllerKey, std::shared_ptr<TNGraphController>>> matching;
    for (const auto& [key, controller] : controllers()) {
        if (controller.get() != excluding && controller->matchesGraphUID(graphUID))
            matching.emplace_back(key, controller);
    }
    for (auto& [key, controller] : matching) {
        graphControlDebugLog([&, &controller = controller] {
            return "retiring graph controller with duplicate UID " + graphUID + " [" + controller->description() + "]";
        });
        if (controllers().contains(key))
            syncImmed(updateQueue(), [&controller = controller] { controller->stopAndDeleteStep(); });
        controllers().erase(key);
        // The snapshot's hold is the last one the table leaves: the controller ends here, not after the loop.
        controller.reset();
        logActiveControllers();
    }
    if (!matching.empty())
        updateWithImmediately(false);
}

void TNGraphController::logActiveControllers()
{
    if (!TNAudioDebugLogIsActive())
        return;
    std::unordered_map<TNModelSource*, std::set<std::string>> labels;
    for (const auto& [key, controller] : controllers()) {
        auto& set = labels[key.model.get()];
        set.insert(key.kind == ControllerKey::Kind::device && key.device ? key.device->displayName() : "shared");
    }
    std::string text = "active controllers:\n";
    for (const auto& [source, names] : labels) {
        text += source->name() + ": [";
        bool first = true;
        for (const std::string& name : names) {
            if (!first)
                text += ", ";
            text += name;
            first = false;
        }
        text += "]\n";
    }
    graphControlDebugLog([&] { return text; });
}
