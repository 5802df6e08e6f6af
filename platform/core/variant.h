#pragma once
// A tagged value that may also be Null or Empty (unassigned): integer, float,
// currency, Boolean, text or date.

#include "date_time.h"
#include "regional_settings.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

namespace vorq {

// A 64-bit fixed-point amount with four decimal places.
struct Currency {
    std::int64_t Scaled = 0; // the amount times 10000

    static Currency FromDouble(double value);
    double ToDouble() const { return double(Scaled) / 10000.0; }
    friend bool operator==(Currency a, Currency b) { return a.Scaled == b.Scaled; }
};

class Variant {
public:
    enum class Kind { Empty, Null, Integer, Float, Currency, Boolean, Text, Date };

    Variant() = default; // Empty
    static Variant Null();
    explicit Variant(int value) : FValue(value) {}
    explicit Variant(double value) : FValue(value) {}
    explicit Variant(Currency value) : FValue(value) {}
    explicit Variant(bool value) : FValue(value) {}
    explicit Variant(const QString& value) : FValue(value) {}
    explicit Variant(const char* value) : FValue(QString::fromUtf8(value)) {}
    static Variant FromDate(TDateTime value);

    Kind GetKind() const;
    bool IsEmpty() const { return GetKind() == Kind::Empty; }
    bool IsNull() const { return GetKind() == Kind::Null; }
    bool IsNullOrEmpty() const { return IsEmpty() || IsNull(); }

    // Conversions between the kinds; a value that does not convert raises.
    // Null and Empty read as 0, false and the empty text, but Null raises for
    // the numeric kinds, as it has no value.
    int AsInteger(const RegionalSettings& rs = RegionalSettings::Current()) const;
    double AsFloat(const RegionalSettings& rs = RegionalSettings::Current()) const;
    Currency AsCurrency(const RegionalSettings& rs = RegionalSettings::Current()) const;
    bool AsBoolean() const;
    TDateTime AsDate(const RegionalSettings& rs = RegionalSettings::Current()) const;
    QString AsText(const RegionalSettings& rs = RegionalSettings::Current()) const;

    // Same kind and same value (two Nulls are equal, as are two Empties).
    friend bool operator==(const Variant& a, const Variant& b) { return a.FValue == b.FValue; }

private:
    struct EmptyTag {
        friend bool operator==(EmptyTag, EmptyTag) { return true; }
    };
    struct NullTag {
        friend bool operator==(NullTag, NullTag) { return true; }
    };
    struct DateTag {
        TDateTime value;
        friend bool operator==(DateTag a, DateTag b) { return a.value == b.value; }
    };
    using Storage = std::variant<EmptyTag, NullTag, int, double, Currency, bool, QString, DateTag>;

    // The value as a float; nothing when it has none.
    std::optional<double> FloatValue(const RegionalSettings& rs) const;
    [[noreturn]] void CannotConvert(const char* target) const;

    Storage FValue;
};

} // namespace vorq
