// QXFormatter: numbers as the interface shows and speaks them, and typed texts back to numbers.
#pragma once

#include <optional>
#include <string>

// Formatters are values of their settings; safe from any thread once set up.
class QXFormatter {
public:
    virtual ~QXFormatter() = default;
    virtual std::string stringForDouble(double value) const = 0;
    // The number a typed text stands for, or nothing when it stands for none.
    virtual std::optional<double> doubleForString(const std::string& text) const = 0;
};

// Shows (value + offset) × scale through a printf-style format holding one floating
// conversion (flags, width and precision allowed, "%%" for "%"). A value that
// shows as zero uses the zero format when there is one; a negative value
// shows its magnitude through the negative format when there is one. A
// format that is not of that shape is replaced by "%g", so a format from
// markup can never read arguments that are not there.
class QXScaledFormatter : public QXFormatter {
public:
    QXScaledFormatter() = default;
    QXScaledFormatter(double scale, std::string format, std::string zeroFormat = {}, std::string negativeFormat = {});

    double scale() const { return m_scale; }
    void setScale(double scale);
    // Added before scaling (0 unless set): a value stored from another origin than the one shown.
    double offset() const { return m_offset; }
    void setOffset(double offset);
    const std::string& format() const { return m_format; }
    void setFormat(std::string format) { m_format = sanitized(std::move(format)); }
    const std::string& zeroFormat() const { return m_zeroFormat; }
    // Shown as it is: it converts nothing.
    void setZeroFormat(std::string format) { m_zeroFormat = std::move(format); }
    const std::string& negativeFormat() const { return m_negativeFormat; }
    void setNegativeFormat(std::string format) { m_negativeFormat = format.empty() ? format : sanitized(std::move(format)); }

    // The range the value is meant to lie in, for those who show or check it.
    std::optional<double> minimum() const { return m_minimum; }
    std::optional<double> maximum() const { return m_maximum; }
    void setMinimum(std::optional<double> minimum) { m_minimum = minimum; }
    void setMaximum(std::optional<double> maximum) { m_maximum = maximum; }

    std::string stringForDouble(double value) const override;
    // Reads what stringForDouble() writes (the formats' fixed texts around the
    // number may be left out), the zero format as 0, and a plain number.
    std::optional<double> doubleForString(const std::string& text) const override;

    // Whether `format` holds exactly one floating conversion and nothing else to convert.
    static bool isSafeFormat(const std::string& format);

private:
    static std::string sanitized(std::string format);

    double m_scale = 1;
    double m_offset = 0;
    std::string m_format = "%g";
    std::string m_zeroFormat;
    std::string m_negativeFormat;
    std::optional<double> m_minimum;
    std::optional<double> m_maximum;
};

// Frequencies: "440 Hz", "1.5 kHz", "12.3 kHz".
class QXHertzFormatter : public QXFormatter {
public:
    std::string stringForDouble(double hertz) const override;
    // "440", "440 Hz", "1.5k", "1.5 kHz" (any letter case).
    std::optional<double> doubleForString(const std::string& text) const override;
};
