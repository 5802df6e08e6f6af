/*
 * Implements Variant's conversions. Each As method first answers its own kind directly, then sends
 * the other numeric kinds and text through FloatValue, and raises EVorqError through CannotConvert
 * when no value results, so Null fails every numeric conversion. Text and decimal output use the
 * regional settings passed in. Currency is stored as whole ten-thousandths and printed from that
 * integer without going through a double.
 */
#include "variant.h"

#include "vorq_error.h"

#include <cmath>
#include <limits>

namespace vorq {

namespace {

// Names used in conversion messages: Float is reported as Double and Text as String.
const char* KindName(Variant::Kind kind)
{
    switch (kind) {
    case Variant::Kind::Empty: return "Empty";
    case Variant::Kind::Null: return "Null";
    case Variant::Kind::Integer: return "Integer";
    case Variant::Kind::Float: return "Double";
    case Variant::Kind::Currency: return "Currency";
    case Variant::Kind::Boolean: return "Boolean";
    case Variant::Kind::Text: return "String";
    case Variant::Kind::Date: return "Date";
    }
    return "";
}

// Rounds halves to even, as the class library's conversion of floats to integers does.
double RoundHalfEven(double v)
{
    // Under the default floating-point rounding mode nearbyint takes halves to the even neighbour,
    // so 2.5 gives 2 and 3.5 gives 4.
    return std::nearbyint(v);
}

} // namespace

Currency Currency::FromDouble(double value)
{
    // Scales to ten-thousandths and rounds: 1.23456 becomes 12345.6, then 12346.
    return Currency{std::int64_t(RoundHalfEven(value * 10000.0))};
}

Variant Variant::Null()
{
    Variant v;
    v.FValue = NullTag{};
    return v;
}

Variant Variant::FromDate(TDateTime value)
{
    Variant v;
    v.FValue = DateTag{value};
    return v;
}

Variant::Kind Variant::GetKind() const
{
    // The cast holds only while Kind lists its values in the same order as Storage's alternatives:
    // Empty, Null, Integer, Float, Currency, Boolean, Text, Date.
    return static_cast<Kind>(FValue.index());
}

void Variant::CannotConvert(const char* target) const
{
    // The message names the held kind through KindName and the target the caller passes.
    throw EVorqError(QStringLiteral("Nie można przekształcić wartości typu %1 na typ %2")
                         .arg(QString::fromLatin1(KindName(GetKind())), QString::fromLatin1(target)));
}

std::optional<double> Variant::FloatValue(const RegionalSettings& rs) const
{
    // Empty counts as 0 and true as -1. Text is parsed with the settings' decimal separator. Null
    // and text that does not parse give nothing.
    switch (GetKind()) {
    case Kind::Empty: return 0.0;
    case Kind::Integer: return double(std::get<int>(FValue));
    case Kind::Float: return std::get<double>(FValue);
    case Kind::Currency: return std::get<Currency>(FValue).ToDouble();
    case Kind::Boolean: return std::get<bool>(FValue) ? -1.0 : 0.0;
    case Kind::Date: return std::get<DateTag>(FValue).value;
    case Kind::Text: {
        double v = 0;
        if (TryStrToFloat(std::get<QString>(FValue), v, rs))
            return v;
        break;
    }
    case Kind::Null: break;
    }
    return std::nullopt;
}

double Variant::AsFloat(const RegionalSettings& rs) const
{
    if (std::optional<double> v = FloatValue(rs))
        return *v;
    CannotConvert("Double");
}

int Variant::AsInteger(const RegionalSettings& rs) const
{
    if (GetKind() == Kind::Integer)
        return std::get<int>(FValue);
    // Text is tried first with QString::toInt, which ignores the regional settings. When that
    // fails it falls back to the float parse, so "2,5" under Polish settings rounds to 2.
    if (GetKind() == Kind::Text) {
        bool ok = false;
        int v = std::get<QString>(FValue).trimmed().toInt(&ok);
        if (ok)
            return v;
    }
    std::optional<double> v = FloatValue(rs);
    if (!v)
        CannotConvert("Integer");
    // Rounded before the range check, so 1e12 raises while 2147483647.4 still fits.
    const double rounded = RoundHalfEven(*v);
    if (rounded < double(std::numeric_limits<int>::min()) || rounded > double(std::numeric_limits<int>::max()))
        CannotConvert("Integer");
    return int(rounded);
}

Currency Variant::AsCurrency(const RegionalSettings& rs) const
{
    // A Currency is returned unchanged; every other kind passes through a double and FromDouble's
    // rounding.
    if (GetKind() == Kind::Currency)
        return std::get<Currency>(FValue);
    std::optional<double> v = FloatValue(rs);
    if (!v)
        CannotConvert("Currency");
    return Currency::FromDouble(*v);
}

bool Variant::AsBoolean() const
{
    // Text accepts True or False in any case after trimming, and otherwise a number, where any
    // non-zero value is true. Null and other text raise.
    switch (GetKind()) {
    case Kind::Empty: return false;
    case Kind::Boolean: return std::get<bool>(FValue);
    case Kind::Integer: return std::get<int>(FValue) != 0;
    case Kind::Float: return std::get<double>(FValue) != 0.0;
    case Kind::Currency: return std::get<Currency>(FValue).Scaled != 0;
    case Kind::Date: return std::get<DateTag>(FValue).value != 0.0;
    case Kind::Text: {
        const QString t = std::get<QString>(FValue).trimmed();
        if (t.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0)
            return false;
        bool ok = false;
        double v = t.toDouble(&ok);
        if (ok)
            return v != 0.0;
        break;
    }
    case Kind::Null: break;
    }
    CannotConvert("Boolean");
}

TDateTime Variant::AsDate(const RegionalSettings& rs) const
{
    if (GetKind() == Kind::Date)
        return std::get<DateTag>(FValue).value;
    // Text is read only as a date and time; a failed parse raises instead of trying a number.
    // Other kinds use their float value as the day count, so Integer 5 is day 5.
    if (GetKind() == Kind::Text) {
        TDateTime v = 0;
        if (TryStrToDateTime(std::get<QString>(FValue), v, rs))
            return v;
        CannotConvert("Date");
    }
    if (std::optional<double> v = FloatValue(rs))
        return *v;
    CannotConvert("Date");
}

QString Variant::AsText(const RegionalSettings& rs) const
{
    switch (GetKind()) {
    case Kind::Empty:
    case Kind::Null: return QString();
    case Kind::Integer: return QString::number(std::get<int>(FValue));
    case Kind::Float: return FloatToStr(std::get<double>(FValue), rs);
    case Kind::Currency: {
        // Division truncates toward zero, so -500 gives 0 and its sign is added by hand. Its
        // fraction -500 pads to 0500 and loses trailing zeros, giving -0,05. For -15000 the
        // quotient -1 carries the sign and 5000 becomes 5, giving -1,5. For 120000 there is no
        // fraction, giving 12.
        const std::int64_t scaled = std::get<Currency>(FValue).Scaled;
        QString text = QString::number(scaled / 10000);
        std::int64_t frac = scaled % 10000;
        if (scaled < 0 && scaled > -10000)
            text.prepend(u'-');
        if (frac != 0) {
            QString digits = QString::number(frac < 0 ? -frac : frac).rightJustified(4, u'0');
            while (digits.endsWith(u'0'))
                digits.chop(1);
            text += rs.DecimalSeparator + digits;
        }
        return text;
    }
    case Kind::Boolean: return std::get<bool>(FValue) ? QStringLiteral("True") : QStringLiteral("False");
    case Kind::Text: return std::get<QString>(FValue);
    case Kind::Date: return DateTimeToStr(std::get<DateTag>(FValue).value, rs);
    }
    return QString();
}

} // namespace vorq
