// PXTypedEntryFace: the state of typing a number into a slider: the text so far, whether it is a number the
// slider can take, and the value accepting it would write.
#pragma once

// Main queue only. Typing begins with setEditing(true) on an unlocked
// slider: its range and default are taken then, so the entry is judged
// against the slider as it stood when typing began. Each text is classified
// (classify()): acceptable, incomplete (nothing to accept yet), not a number,
// or a number out of range, which accepting writes clamped. appendText()
// refuses a keystroke that makes no number or a number that more digits can
// only move further from the range. Typing ends once, accepted or cancelled.
// Markup may make a face (the class "PXTypedEntryFace", or a subclass an
// info names); it keeps the info it was made from.
//
//     face->setSourceView(slider);
//     face->setEditing(true);
//     face->appendText("4");
//     face->editorAccept();   // 4 written to the slider's model, committed

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QXFormatter.h"
#include "QXModelFace.h"
#include "QXObjectFromInfo.h"

class QXSliderView;

class PXTypedEntryFace : public QXModelFace, public QXInfoReceiving {
public:
    enum class DraftState { acceptable = 0, incomplete = 1, notANumber = 2, outOfRange = 3 };

    // What a text amounts to against a range and a default.
    struct Classification {
        DraftState state = DraftState::incomplete;
        std::optional<double> candidate;
        // Whether typing more could still bring the number into the range.
        bool reachable = true;
    };
    [[nodiscard]] static Classification classify(std::string_view text, double minimum, double maximum,
        std::optional<double> defaultValue, const QXFormatter* formatter);

    // Under "PXTypedEntryFace", for the markup.
    static void registerInfoClass();
    explicit PXTypedEntryFace(std::shared_ptr<QXModelBase> model = nullptr);
    std::string className() const override { return "PXTypedEntryFace"; }

    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    // The info the face was made from; none for a face code made.
    const std::shared_ptr<QXInfo>& info() const { return m_info; }

    std::shared_ptr<QXSliderView> sourceView() const { return m_sourceView.lock(); }
    void setSourceView(const std::shared_ptr<QXSliderView>& view) { m_sourceView = view; }
    const std::shared_ptr<QXFormatter>& formatter() const { return m_formatter; }
    void setFormatter(std::shared_ptr<QXFormatter> formatter) { m_formatter = std::move(formatter); }

    bool editing() const { return m_editing; }
    void setEditing(bool editing);
    const std::string& textViewValue() const { return m_text; }
    void setTextViewValue(const std::string& text);
    DraftState draftState() const { return m_state; }
    std::optional<double> candidate() const { return m_candidate; }

    // True when `text` was taken onto the end of the typed text.
    bool appendText(std::string_view text);
    // Writes the candidate to the slider's model, committed; true when typing ended so.
    bool editorAccept();
    void editorCancel();
    // Accepts a typed acceptable number, cancels anything else.
    void endEditing();

    std::vector<std::string> styles() const override;

private:
    void beginEditing();
    void markEnded();

    std::shared_ptr<QXInfo> m_info;
    std::weak_ptr<QXSliderView> m_sourceView;
    std::shared_ptr<QXFormatter> m_formatter;
    bool m_editing = false;
    bool m_ended = false;
    std::string m_text;
    DraftState m_state = DraftState::incomplete;
    std::optional<double> m_candidate;
    double m_minimum = 0;
    double m_maximum = 0;
    std::optional<double> m_default;
};
