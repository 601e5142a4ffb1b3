// TNDeviceBatteryLevels: a wireless audio device's battery readings, read from the Bluetooth device behind it, and
// the read-out and the spoken summary made of them.
#pragma once

// Immutable, compared by the read-out it gives: left 80 and right 70 equal
// left 70 and right 80. A reading of 0 or less is absent. Readings come as
// bytes and are held to 0…100 before they are rounded to tens, so a stray
// byte never shows a level above full. Main thread, as rows read devices.
//
//     auto levels = TNDeviceBatteryLevels::currentFor(*earbuds);   // none unless connected and visible
//     levels->summary();                                          // "L 80%  R 60%  Case 40%"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Foundation/ObjectValue.h"

class HDXDevice;

class TNDeviceBatteryLevels : public platform::foundation::ObjectValue {
public:
    // One piece of the read-out: a text ("L"), a battery symbol of a percentage, or a system symbol by name.
    struct Part {
        enum class Kind { text, battery, symbol };
        Kind kind = Kind::text;
        // The text or the symbol's name.
        std::string name;
        int64_t percent = 0;

        static Part text(std::string text) { return {Kind::text, std::move(text), 0}; }
        static Part battery(int64_t percent) { return {Kind::battery, {}, percent}; }
        static Part symbol(std::string name) { return {Kind::symbol, std::move(name), 0}; }
        bool operator==(const Part&) const = default;
    };

    TNDeviceBatteryLevels(int64_t single, int64_t combined, int64_t left, int64_t right, int64_t caseLevel,
        std::optional<std::string> caseSymbolName);

    // The device's readings now; none unless it is a Bluetooth device (with
    // the permission) whose Bluetooth device is connected and whose output
    // is visible. A device answering no battery selector gives all zeros.
    static std::shared_ptr<TNDeviceBatteryLevels> currentFor(const HDXDevice& device);
    // A reading, held to 0…100, to the nearest ten, halves up: 84 → 80, 85 → 90, 4 → 0.
    static int64_t rounded(int64_t level);
    // The symbol picturing the charging case of a product; none for a product not in the table.
    static std::optional<std::string> caseSymbolNameForProduct(uint32_t productID);

    int64_t single() const { return m_single; }
    int64_t combined() const { return m_combined; }
    int64_t left() const { return m_left; }
    int64_t right() const { return m_right; }
    int64_t caseLevel() const { return m_caseLevel; }
    const std::optional<std::string>& caseSymbolName() const { return m_caseSymbolName; }

    // One battery for a headset or for earbuds within 19 points of each
    // other (the lower), else "L" and "R" each with its battery; then the
    // case symbol and its battery when the case has a symbol and a level.
    std::vector<Part> parts() const;
    // The same choice as text pieces joined by two spaces, the case's level
    // named whether or not it has a symbol: "L 80%  R 60%  Case 40%"; empty for none.
    std::string summary() const;

    bool isEqual(const TNDeviceBatteryLevels& other) const { return parts() == other.parts(); }
    bool isEqualToObject(const platform::foundation::ObjectValue& other) const override;
    size_t objectHash() const override;
    std::string objectTypeName() const override { return "TNDeviceBatteryLevels"; }
    std::string objectDescription() const override;

private:
    int64_t m_single;
    int64_t m_combined;
    int64_t m_left;
    int64_t m_right;
    int64_t m_caseLevel;
    std::optional<std::string> m_caseSymbolName;
};
