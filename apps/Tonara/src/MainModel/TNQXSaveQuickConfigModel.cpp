// TNQXSaveQuickConfigModel: the name check and the run-once closures.
#include "TNQXSaveQuickConfigModel.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <utility>

#include "platform/Observation/AnyValue.h"

using platform::observation::AnyValue;

// Holds the typed name and two closures for one presentation of the sheet. beginOnCommit installs
// them, and commit or dismiss moves them out before calling, so a call that comes back in from a
// closure finds them gone. The trimming function here decides both the name handed to the commit
// closure and, through cantCommit, whether there is one to commit.
std::string trimmedOfWhiteSpaceAndNewlines(std::string_view text)
{
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // Both ends are UTF-16 offsets moved by whole code points, so no surrogate pair is split. For
    // " a b\n" start stops at 1 and end goes from 5 to 4, leaving "a b". In all-white text start
    // reaches end and the result is empty.
    int32_t start = 0;
    int32_t end = unicode.length();
    while (start < end && u_isUWhiteSpace(unicode.char32At(start)))
        start = unicode.moveIndex32(start, 1);
    while (end > start) {
        const int32_t previous = unicode.moveIndex32(end, -1);
        if (!u_isUWhiteSpace(unicode.char32At(previous)))
            break;
        end = previous;
    }
    // Untrimmed text returns its own bytes, without the round trip through UTF-16, which would
    // replace ill-formed UTF-8.
    if (start == 0 && end == unicode.length())
        return std::string(text);
    std::string trimmed;
    unicode.tempSubStringBetween(start, end).toUTF8String(trimmed);
    return trimmed;
}

TNQXSaveQuickConfigModel::TNQXSaveQuickConfigModel()
{
    setRegisteringClass("TNQXSaveQuickConfigModel");
    registerKey("name", [this] { return AnyValue(name()); },
        [this](const AnyValue& value) {
            // A value that isn't a string leaves the name alone and reports false.
            const auto* text = value.get<std::string>();
            if (text)
                setName(*text);
            return text != nullptr;
        },
        false);
    registerKey("cantCommit", [this] { return AnyValue(cantCommit()); }, nullptr, false);
}

std::shared_ptr<TNQXSaveQuickConfigModel> TNQXSaveQuickConfigModel::sharedModel()
{
    static const std::shared_ptr<TNQXSaveQuickConfigModel> model = std::make_shared<TNQXSaveQuickConfigModel>();
    return model;
}

TNQXSaveQuickConfigModel& TNQXSaveQuickConfigModel::shared()
{
    return *sharedModel();
}

std::string TNQXSaveQuickConfigModel::committedName() const
{
    return trimmedOfWhiteSpaceAndNewlines(name());
}

void TNQXSaveQuickConfigModel::beginOnCommit(CommitAction commit, DismissAction dismiss)
{
    m_onCommit = std::move(commit);
    m_onDismiss = std::move(dismiss);
    setName("");
}

void TNQXSaveQuickConfigModel::commit()
{
    const std::string trimmed = committedName();
    if (trimmed.empty())
        return;
    // Both members are emptied before either closure runs. If the commit closure itself closes the
    // sheet, the dismiss that follows finds nothing, and the dismiss closure runs once, below.
    CommitAction commitAction = std::exchange(m_onCommit, nullptr);
    DismissAction dismissAction = std::exchange(m_onDismiss, nullptr);
    if (commitAction)
        commitAction(trimmed);
    if (dismissAction)
        dismissAction();
}

void TNQXSaveQuickConfigModel::dismiss()
{
    DismissAction dismissAction = std::exchange(m_onDismiss, nullptr);
    m_onCommit = nullptr;
    if (dismissAction)
        dismissAction();
}
