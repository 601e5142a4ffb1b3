// TNHeadphoneEQModel: the headphone EQ effect: profiles chosen in the profile browser or imported from a file.
#pragma once

// Its presets are headphone profiles. Settings pass through the headphone
// EQ's builder before they reach the node, and stored ones of older forms
// are upgraded first. An effect whose settings match no profile it knows
// (after the profile was deleted, say) falls back to a neutral node on
// loading and after every commit of itself or its presets, except while its
// profile browser is open or when its node changes nothing already.
// Importing a profile file twice adds it once. Main thread.

#include "TNEffectModel.h"
#include "TNHeadphoneEQServices.h"
#include "TNQXHPEQBrowserModel.h"
#include "platform/Foundation/URL.h"

class TNHeadphoneEQModel : public TNEffectModel {
public:
    static constexpr const char* kStorableClassName = "TNHeadphoneEQModel";
    static constexpr const char* kSelectProfileSummary = "Select Profile";

    // The browser, then the base's effect, then a node of the headphone EQ kind.
    TNHeadphoneEQModel();

    std::string className() const override { return kStorableClassName; }
    std::string_view storableClassName() const override { return kStorableClassName; }
    std::string presetType() const override { return HPEQProfile::kStorableClassName; }
    std::string presetGroupName() const override { return "Headphone EQ"; }

    const std::shared_ptr<TNQXHPEQBrowserModel>& browserModel() const { return m_browserModel; }
    bool profileBrowserPresented() const { return m_profileBrowserPresented.get(); }
    void setProfileBrowserPresented(bool presented) { m_profileBrowserPresented.set(presented, *this); }

    std::string presetSummary() override;
    std::optional<platform::graphics::Image> presetIconImage() override { return std::nullopt; }
    bool profileBrowserVisible() const override { return true; }
    std::string axValueDescription() const override;
    void setPresetSettings(const Dictionary& settings) override;

    void setupObservers() override;
    void stopObservers() override;
    void modelDidCommit(QXModelBase& model) override;
    void resetNodeForMissingProfileIfNeeded();
    void openProfileBrowser();
    void closeEditor() override;

    // Asks for a profile file on the open panel, then imports it; failures other than cancelling go to the error window.
    void importHeadphoneProfile();
    // A file that cannot be read or upgraded changes nothing and answers the error.
    platform::Result<void> importHeadphoneProfileFrom(const platform::foundation::URL& url);
    // The file's name without any ".<its extension>".
    static std::string profileName(const platform::foundation::URL& url);

    void encode(Dictionary& record, const StorageContexts& contexts) const override;
    platform::Result<void> decode(const Dictionary& record, const LoadContexts& contexts) override;

protected:
    bool acceptsNode(const PXNode& node) const override;

private:
    void observeOwnAndGroupCommits(bool observe);

    std::shared_ptr<TNQXHPEQBrowserModel> m_browserModel;
    QXModelUpdating<bool> m_profileBrowserPresented{false};
    std::weak_ptr<TNPresetGroup> m_observedGroup;
};
