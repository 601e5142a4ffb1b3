/*
 * Works in two passes over the application sources. The first takes each process, finds or makes
 * the source of its application, updates that source's process list and adds the source to the
 * source list if it isn't there. The second prunes the sources that the first pass did not reach.
 * The set of served sources links the two, so the second pass must come last.
 */
#include "AppSourceProcessRefresh.h"

#include <algorithm>
#include <set>

#include "MWApplicationReference+TNAudio.h"
#include "SourceList.h"
#include "TNAppModelSource.h"
#include "TNAudioProcessManager.h"

void refreshApplicationSources(const TNAudioProcessSet& processes)
{
    // The raw pointers serve only as identities and are never dereferenced.
    std::set<TNAppModelSource*> served;
    const std::shared_ptr<SourceList>& list = SourceList::main();
    for (const TNAudioProcessPtr& process : processes) {
        MWApplicationReferencePtr reference = process->appRef();
        if (!reference || ignored(*reference) || neverCapture(*reference))
            continue;
        std::shared_ptr<TNAppModelSource> source = TNAppModelSource::findOrMake(reference, std::nullopt, std::nullopt, true);
        std::vector<TNAudioProcessPtr> own = source->processes();
        const bool isNew = std::find(own.begin(), own.end(), process) == own.end();
        if (isNew)
            own.push_back(process);
        // Older entries are tested as well as the new one, so a process that no longer matches the
        // source's application is dropped here.
        std::erase_if(own, [&](const TNAudioProcessPtr& candidate) {
            return !TNAppModelSource::sameApplication(*candidate->appRef(), *source->appRef());
        });
        source->setProcesses(std::move(own));
        served.insert(source.get());
        // Limited to a newly added process, so that an unchanged process doesn't reload the image
        // at every refresh.
        if (isNew && isWindowsCompatibilityReference(*source->appRef()))
            source->refreshSourceImage();
        std::vector<std::shared_ptr<TNModelSource>> listed = list->appSources();
        if (std::find(listed.begin(), listed.end(), source) == listed.end()) {
            // Through setSources(), so that graph control's queue, which reads the list's copy, sees the source too.
            std::vector<std::shared_ptr<TNModelSource>> all = list->sources();
            all.push_back(source);
            list->setSources(all);
            // The list's application sources are numbered in list order.
            double position = 0;
            for (const auto& app : list->appSources())
                app->setPosition(position++);
        }
    }
    // A source left without processes isn't taken off the source list here; it just ends up with
    // an empty process list.
    for (const auto& source : TNAppModelSource::allAppModels()) {
        if (served.count(source.get()))
            continue;
        std::vector<TNAudioProcessPtr> own = source->processes();
        std::erase_if(own, [](const TNAudioProcessPtr& process) { return !process->isRunningOrRecentlyActive(); });
        source->setProcesses(std::move(own));
    }
}

platform::combine::AnyCancellable followApplicationProcesses(TNAudioProcessManager& manager)
{
    return manager.processesPublisher().sink([](const TNAudioProcessSet& processes) { refreshApplicationSources(processes); });
}
