#pragma once
// Random masks from a small grammar and random editing on them, with the
// invariants that must hold after every step. Used by the randomized test and
// the fuzz target; the choices come from any source of numbers.

#include "mask_edit_stand_in.h"
#include "vorq_mask_edit_mode.h"
#include "vorq_standard_mask.h"

#include <QRegularExpression>
#include <QString>

#include <functional>
#include <memory>

namespace vorq::test {

// Next choice below n (n > 0).
using ChoiceSource = std::function<int(int n)>;

// A mask of the grammar; withStringLiterals gives a string mask ("S") that has
// literals too (for the formatting checks: edited, a string moves its literals).
inline QString RandomMask(const ChoiceSource& pick, bool withStringLiterals = false)
{
    static const char* kTypes[] = {"",   ";A",  ";C", ";S", ";A3u", ";C8d", ";S12",
                                   ";N", ";N-", ";D", ";T", ";Tl",  ";Z",   ";Zl"};
    const QString type = withStringLiterals ? QString(pick(2) ? ";S" : ";S12") : kTypes[pick(int(std::size(kTypes)))];
    QString data;
    if (type.startsWith(";N")) {
        const int whole = 1 + pick(6);
        for (int i = 0; i < whole; ++i)
            data += i == whole - 1 && pick(2) ? u'0' : u'9';
        if (pick(3)) {
            data += u'.';
            const int frac = 1 + pick(3);
            for (int i = 0; i < frac; ++i)
                data += u'9';
        }
    } else if (!type.startsWith(";D") && !type.startsWith(";T") && !type.startsWith(";Z")) {
        static const char* kPieces[] = {"0", "9", "#", "L", "l",   "A",   "a", "C", "c",  "-",  "(", ")",
                                        " ", "/", ":", ".", "\\;", "\\9", "<", ">", "99", "00", "LL"};
        const int n = 1 + pick(10);
        const bool literals = withStringLiterals || (type != ";S" && type != ";S12");
        for (int i = 0; i < n; ++i) {
            const QString piece = kPieces[pick(int(std::size(kPieces)))];
            if (!literals && !QStringLiteral("09#LlAaCc<>").contains(piece[0]))
                continue;
            data += piece;
        }
        // A right-aligned variable-length string is not edited right-aligned: left out.
        if (literals && !withStringLiterals && pick(8) == 0)
            data.prepend(u'!');
    }
    static const char* kOptions[] = {"", "", ";0", ";1", ";L0", ";L1", ";B_", ";B*", "; "};
    return data + type + kOptions[pick(int(std::size(kOptions)))];
}

// A mask of a form people write and the grammar leaves out: a number with
// "#" places, no integer place, or a second "." (a literal) after the decimal
// point; a text with an escaped ";" or "\\". For the formatting checks.
inline QString RandomUnusualMask(const ChoiceSource& pick)
{
    if (pick(2)) {
        static const char* kTextPieces[] = {"A", "a", "9", "C", "c", "\\;", "\\\\", "\\9", "-", "L"};
        static const char* kTextTypes[] = {";A", ";C", ";S"};
        static const char* kTextOptions[] = {"", ";0", ";1", ";L0", ";L1", ";B_", "; "};
        QString data;
        for (int i = 0, n = 1 + pick(6); i < n; ++i)
            data += kTextPieces[pick(int(std::size(kTextPieces)))];
        return data + kTextTypes[pick(3)] + kTextOptions[pick(int(std::size(kTextOptions)))];
    }
    static const char* kPieces[] = {"9", "0", "#", ".", "9"};
    static const char* kTypes[] = {";N", ";N-"};
    static const char* kOptions[] = {"", ";0", ";1", ";L0", ";L1", ";L1;0", ";B_", "; "};
    QString data = pick(3) ? QStringLiteral("9") : QStringLiteral("."); // or no integer place
    for (int i = 0, n = pick(6); i < n; ++i)
        data += kPieces[pick(int(std::size(kPieces)))];
    if (!data.contains(u'.'))
        data += QStringLiteral(".9");
    return data + kTypes[pick(2)] + kOptions[pick(int(std::size(kOptions)))];
}

inline bool IsNumericCanonical(const TVorqStandardMask& m, const QString& text, QString& why)
{
    const QChar point = MaskLiteralChar(u'.', u'N', m.Regional());
    const qsizetype s = text.indexOf(point);
    const QString whole = s < 0 ? text : text.left(s);
    const QString frac = s < 0 ? QString() : text.mid(s + 1);
    static const QRegularExpression fillerWhole("^\\*+$");
    static const QRegularExpression fillerFrac("^\\**$");
    if (fillerWhole.match(whole).hasMatch() && fillerFrac.match(frac).hasMatch())
        return true;
    static const QRegularExpression wholeRe("^ *[-+]?(0|[1-9][0-9]*)$");
    static const QRegularExpression fracRe("^[0-9]*$");
    QString w = whole;
    w.replace(m.Blank(), u' ');
    if (!wholeRe.match(w).hasMatch() || !fracRe.match(frac).hasMatch()) {
        why = "not a canonical number: \"" + text + "\"";
        return false;
    }
    return true;
}

// What a step must leave: empty when all holds, else what broke.
// The text formatted once and the result formatted again.
struct TFormattedTwice {
    QString Once;
    QString Twice;
};
inline TFormattedTwice FormatTwice(const TVorqStandardMask& m, const QString& text)
{
    TFormattedTwice f{text, QString()};
    m.Format(f.Once);
    f.Twice = f.Once;
    m.Format(f.Twice);
    return f;
}

inline QString CheckText(const TVorqStandardMask& m, const QString& text)
{
    const QString& mask = m.EditMask();
    const QChar type = m.MaskEdyTyp();
    if (type == u'S' ? text.size() > m.MaxChars() : text.size() != m.MaxChars())
        return QString("length %1 for %2 data positions").arg(text.size()).arg(m.MaxChars());
    QString why;
    if (type == u'N' && !IsNumericCanonical(m, text, why))
        return why;
    for (int i = 0; i < text.size(); ++i) {
        const int p = MaskPosOfDataIndex(mask, i);
        const int c = MaskCharClass(mask, p);
        const QChar ch = text[i];
        if (c == vmccLiteral || c == vmccRegional) {
            if (type != u'S' && ch != MaskLiteralChar(mask[p - 1], type, m.Regional()))
                return QString("literal at %1 moved: \"%2\"").arg(i).arg(text);
            continue;
        }
        if (ch == m.Blank() || type == u'N')
            continue;
        const QChar mc = mask[p - 1];
        bool ok = true;
        if (mc == u'0' || mc == u'9')
            ok = ch.isDigit() && ch.unicode() < 128;
        else if (mc == u'#')
            ok = (ch.isDigit() && ch.unicode() < 128) || ch == u' ' || ch == u'+' || ch == u'-';
        else if (mc == u'L' || mc == u'l')
            ok = ch.isLetter();
        else if (mc == u'A' || mc == u'a')
            ok = ch.isLetterOrNumber();
        if (!ok)
            return QString("\"%1\" at %2 does not fit \"%3\": \"%4\"").arg(ch).arg(i).arg(mc).arg(text);
    }
    const auto [once, twice] = FormatTwice(m, text);
    if (twice != once)
        return QString("format not stable: \"%1\" -> \"%2\" -> \"%3\"").arg(text, once, twice);
    QString value = text;
    m.UnformatText(value);
    QString back = value;
    m.Format(back);
    if (back != once)
        return QString("format of the value \"%1\" is \"%2\", of the text \"%3\" is \"%4\"")
            .arg(value, back, text, once);
    return QString();
}

// Formatting a text shorter than the mask, and formatting the result again,
// give the same text: a blank is never taken for a literal, nor the reverse.
inline QString CheckShortTextFormat(const TVorqStandardMask& m, const QString& text)
{
    for (qsizetype n = 0; n <= qMin<qsizetype>(text.size(), m.MaxChars()); ++n) {
        const auto [once, twice] = FormatTwice(m, text.left(n));
        if (twice != once)
            return QString("format of the short text \"%1\" not stable: \"%2\" -> \"%3\"")
                .arg(text.left(n), once, twice);
    }
    return QString();
}

// Every text the mask accepts as complete and valid formats to a text that
// formats to itself.
inline QString CheckFormatStable(const TVorqStandardMask& m, const QString& text)
{
    QString checked = text;
    int pos = 0;
    if (!m.IsFullValid(checked, pos))
        return QString();
    const auto [once, twice] = FormatTwice(m, text);
    if (twice != once)
        return QString("accepted text \"%1\" formats to \"%2\", then to \"%3\"").arg(text, once, twice);
    return QString();
}

// A random short text of the characters the scenarios type.
inline QString RandomShortText(const ChoiceSource& pick, int maxLength)
{
    static const QString kChars = QStringLiteral("0123456789abcXYZ   -+.,/:;()_*");
    QString text;
    const int n = pick(qMax(1, maxLength + 1));
    for (int i = 0; i < n; ++i)
        text += kChars[pick(int(kChars.size()))];
    return text;
}

// A random number as people write it: sign, digits, gaps, either separator.
inline QString RandomNumericText(const ChoiceSource& pick)
{
    static const char* kGaps[] = {"", "", " ", "  "};
    static const char* kSigns[] = {"", "", "-", "+"};
    static const char* kPoints[] = {"", ",", ".", "/"};
    auto digits = [&](int most) {
        QString d;
        for (int n = pick(most + 1); n > 0; --n)
            d += QChar(u'0' + pick(10));
        return d;
    };
    return QString::fromLatin1(kGaps[pick(4)]) + kSigns[pick(4)] + digits(6) + kGaps[pick(4)] + kPoints[pick(4)] +
        digits(3) + kGaps[pick(4)];
}

// A "*" blank of a numeric mask is a blank like any other: the mask with the
// default blank, given the same steps, shows the same text with " " for "*"
// (a value that does not fit shows "*" under both).
inline QString BlankTwinMask(const QString& mask)
{
    if (!mask.contains(QStringLiteral(";N")) || !mask.endsWith(QStringLiteral(";B*")))
        return QString();
    return mask.left(mask.size() - 3);
}

inline QString CheckBlankTwin(const QString& text, const QString& twinText)
{
    QString expected = twinText;
    expected.replace(u' ', u'*');
    if (text != expected)
        return QString("with the blank \"*\" the text is \"%1\", with \" \" it is \"%2\"").arg(text, twinText);
    return QString();
}

// Where a field stands when the user starts: the template with the caret at
// its start, the text emptied (select all and Delete), the whole text
// selected (as Tab and AutoSelect leave it), a selection spanning literals,
// overwrite mode, and the caret where a click put it (any index from 0 to the
// end, on editable places and on literals, and to the right of the text).
enum class MaskStart { Template, Emptied, Selected, SpanningLiterals, Overwrite, Clicked, Count };

// The length of a mask's display text: the indexes a click can give are 0 to it.
inline int RandomMaskLength(const QString& mask, const RegionalSettings& rs)
{
    return TVorqStandardMask::MaskTextMaxLength(mask, rs);
}

// A character the editable place at index takes as it is, or null for a literal.
inline QChar FittingChar(const TVorqStandardMask& m, int index, const ChoiceSource& pick)
{
    const QString& mask = m.EditMask();
    if (MaskIsLiteralAt(mask, index))
        return QChar();
    static const QString kDigits = QStringLiteral("0123456789");
    static const QString kLetters = QStringLiteral("abcxyzABCXYZ");
    const QChar mc = mask[MaskPosOfDataIndex(mask, index) - 1];
    const bool digit =
        QStringLiteral("09#").contains(mc) || ((mc == u'A' || mc == u'a' || mc == u'C' || mc == u'c') && pick(2));
    QChar c = digit ? kDigits[pick(10)] : kLetters[pick(int(kLetters.size()))];
    const TVorqMaskDirectives d = MaskDirectives(mask, MaskPosOfDataIndex(mask, index));
    if (d.Upper || m.MaskEdyParam().contains(u'u'))
        c = c.toUpper();
    else if (d.Lower || m.MaskEdyParam().contains(u'd'))
        c = c.toLower();
    return c;
}

// From a field with its first editable places entered, a click at any index
// and characters typed that fit the places they go to: every character is
// stored in order from the first editable place at or behind the caret, up to
// the end of the field, where further characters beep.
inline QString CheckTypingAfterAClick(const QString& mask, const RegionalSettings& rs, const ChoiceSource& pick)
{
    TestHost host;
    TVorqCxMaskEditMode mode(&host, nullptr, rs);
    mode.Compile(mask);
    const TVorqStandardMask& m = mode.Mask();
    if (!m.IsMasked() || m.MaskEdyTyp() == u'N' || m.EditMask().contains(u'!'))
        return QString();
    host.Text = mode.GetEmptyString();
    int caret = 0;
    mode.Mask().InitEdition(host.Text, caret);
    host.SetSelStart(m.GetFirstEditChar());
    const int length = m.MaxChars();
    for (int i = 0, prefix = pick(length + 1); i < prefix; ++i) {
        QChar c = FittingChar(m, host.Start, pick);
        if (c.isNull())
            break;
        mode.PressSymbol(c);
    }
    const QString before = host.Text;
    const int clicked = pick(length + 2);
    host.SetSelStart(mode.ClickedCaret(clicked));
    int place = host.Start;
    while (place < length && MaskIsLiteralAt(m.EditMask(), place))
        ++place;
    QString typed;
    QList<int> places;
    for (int k = place; k < length && typed.size() < 12; ++k) {
        const QChar c = FittingChar(m, k, pick);
        if (c.isNull())
            continue;
        typed += c;
        places << k;
    }
    // A character that a literal shows moves the caret behind that literal.
    for (int k = 0; k < length; ++k)
        if (MaskIsLiteralAt(m.EditMask(), k) && k < before.size() && typed.contains(before[k]))
            return QString();
    const int beeps = host.Beeps;
    for (QChar c : typed) {
        mode.PressSymbol(c);
        mode.LMouseDown();
    }
    for (qsizetype i = 0; i < places.size(); ++i)
        if (places[i] >= host.Text.size() || host.Text[places[i]] != typed[i])
            return QString("\"%1\" typed after a click at %2 of \"%3\" gives \"%4\"")
                .arg(typed)
                .arg(clicked)
                .arg(before, host.Text);
    if (host.Beeps != beeps)
        return QString("\"%1\" typed after a click at %2 of \"%3\" beeps").arg(typed).arg(clicked).arg(before);
    return QString();
}

// One editor with its mode, driven by random keys and pastes through the
// mode's one edit path, the one the masked edit widget calls.
class MaskScenario {
public:
    MaskScenario(const QString& mask, const RegionalSettings& rs, MaskStart start = MaskStart::Template,
                 int clickAt = 0)
        : FMask(mask), FRegional(rs)
    {
        FMode = std::make_unique<TVorqCxMaskEditMode>(&FHost, nullptr, rs);
        FMode->Compile(mask);
        QString text = FMode->GetEmptyString();
        int caret = 0;
        FMode->Mask().InitEdition(text, caret);
        FHost.Text = text;
        FHost.SetSelStart(caret);
        const QString twin = BlankTwinMask(mask);
        if (!twin.isEmpty()) {
            FTwinMode = std::make_unique<TVorqCxMaskEditMode>(&FTwinHost, nullptr, rs);
            FTwinMode->Compile(twin);
            FTwinHost.Text = FHost.Text;
            FTwinHost.Text.replace(FMode->Mask().Blank(), u' ');
            FTwinHost.SetSelStart(caret);
        }
        if (!FMode->Mask().IsMasked())
            return;
        Op op;
        switch (start) {
        case MaskStart::Template:
        case MaskStart::Count: return;
        case MaskStart::Emptied:
            op.Kind = kSelect;
            op.B = int(FHost.Text.size());
            Apply(op);
            op.Kind = kDelete;
            Apply(op);
            return;
        case MaskStart::Selected:
            op.Kind = kSelect;
            op.B = int(FHost.Text.size());
            Apply(op);
            return;
        case MaskStart::SpanningLiterals: {
            const QString& m = FMode->Mask().EditMask();
            int first = -1, last = -1;
            for (int i = 0; i < FHost.Text.size(); ++i)
                if (MaskIsLiteralAt(m, i)) {
                    first = first < 0 ? i : first;
                    last = i;
                }
            op.Kind = kSelect;
            op.A = qMax(0, first - 1);
            op.B = last < 0 ? int(FHost.Text.size()) : last + 2 - op.A;
            Apply(op);
            return;
        }
        case MaskStart::Overwrite:
            op.Kind = kInsertKey;
            Apply(op);
            return;
        case MaskStart::Clicked:
            op.Kind = kSelect;
            op.A = FMode->ClickedCaret(clickAt);
            Apply(op);
            return;
        }
    }

    const TVorqStandardMask& Mask() const { return FMode->Mask(); }
    const TestHost& Host() const { return FHost; }

    // One random step; returns what broke, or empty.
    QString Step(const ChoiceSource& pick)
    {
        if (!Mask().IsMasked())
            return QString();
        static const QString kChars = QStringLiteral("0123456789012345abcXYZ -+.,/:;()_*ąŻ");
        const QString before = FHost.Text;
        const int beeps = FHost.Beeps;
        Op op;
        op.Kind = pick(16);
        QString expectBeep; // "" no check, "0" none, "1" at least one
        if (op.Kind < 8) {
            op.Char = kChars[pick(int(kChars.size()))];
            expectBeep = ExpectedBeep(op.Char);
        } else if (op.Kind == 10 || op.Kind == 11) {
            op.A = pick(2);
        } else if (op.Kind == kSelect) {
            const int len = int(FHost.Text.size());
            op.A = pick(len + 1);
            op.B = pick(len + 1);
        } else if (op.Kind > kSelect) {
            const int n = 1 + pick(11);
            for (int i = 0; i < n; ++i)
                op.Paste += kChars[pick(int(kChars.size()))];
            const QString why = CheckPasteEqualsTyping(op.Paste);
            if (!why.isEmpty())
                return why;
        }
        Apply(op);
        if (FTwinMode) {
            const QString why = CheckBlankTwin(FHost.Text, FTwinHost.Text);
            if (!why.isEmpty())
                return why + " (before: \"" + before + "\")";
        }
        if (FHost.Start < 0 || FHost.Start > FHost.Text.size())
            return "caret outside the text";
        if (expectBeep == "0" && FHost.Beeps != beeps)
            return QString("beep without a failed insertion in \"%1\"").arg(before);
        if (expectBeep == "1" && FHost.Beeps == beeps)
            return QString("no beep for a failed insertion in \"%1\"").arg(before);
        QString why = CheckText(Mask(), FHost.Text);
        if (why.isEmpty())
            why = CheckShortTextFormat(Mask(), FHost.Text);
        return why.isEmpty() ? why : why + " (before: \"" + before + "\")";
    }

private:
    static constexpr int kDelete = 9, kInsertKey = 12, kSelect = 13;

    struct Op {
        int Kind = 0;
        QChar Char;
        int A = 0, B = 0;
        QString Paste;
    };

    void Apply(const Op& op)
    {
        Apply(op, *FMode, FHost);
        if (FTwinMode)
            Apply(op, *FTwinMode, FTwinHost);
    }

    static void Apply(const Op& op, TVorqCxMaskEditMode& mode, TestHost& host)
    {
        QChar ch = op.Char;
        switch (op.Kind) {
        case 8: mode.PressBackSpace(); break;
        case kDelete: mode.PressDelete(); break;
        case 10: op.A ? mode.PressLeft() : mode.PressRight(); break;
        case 11: op.A ? mode.PressHome() : mode.PressEnd(); break;
        case kInsertKey: ToggleInsertMode(mode); break;
        case kSelect:
            host.SetSelStart(op.A);
            host.SetSelLength(op.B);
            break;
        default:
            if (op.Kind < 8)
                mode.PressSymbol(ch);
            else
                mode.ReplaceSelection(op.Paste);
            break;
        }
        mode.LMouseDown();
    }

    // Whether typing ch must beep, judged from the positions left at and after the caret.
    QString ExpectedBeep(QChar ch) const
    {
        const TVorqStandardMask& m = Mask();
        if (m.MaskEdyTyp() == u'N' || FHost.Length > 0)
            return QString();
        TVorqStandardMask copy = m;
        QChar c = ch;
        int s = FHost.Start;
        if (!copy.CheckInputChar(c, s))
            return "0";
        const bool grow = m.MaskEdyTyp() == u'S' && (m.InsertMode() || s >= FHost.Text.size());
        const int limit = grow ? m.MaxChars() : int(FHost.Text.size());
        for (int k = qMax(0, s); k < limit; ++k)
            if (!MaskIsLiteralAt(m.EditMask(), k))
                return "0";
        return "1";
    }

    // Pasting a text gives what typing it key by key gives, from the state at
    // hand (selection and overwrite mode included); a number takes the field.
    QString CheckPasteEqualsTyping(const QString& paste)
    {
        if (Mask().MaskEdyTyp() == u'N' || paste.isEmpty())
            return QString();
        TestHost typed = FHost;
        TVorqCxMaskEditMode typing(&typed, nullptr, FRegional);
        typing.Compile(FMask);
        typing.Mask().SetInsertMode(Mask().InsertMode());
        TestHost pasted = FHost;
        TVorqCxMaskEditMode pasting(&pasted, nullptr, FRegional);
        pasting.Compile(FMask);
        pasting.Mask().SetInsertMode(Mask().InsertMode());
        for (QChar ch : paste) {
            typing.PressSymbol(ch);
            typing.LMouseDown();
        }
        const bool ok = pasting.ReplaceSelection(paste);
        if (typed.Text != pasted.Text)
            return QString("pasting \"%1\" into \"%2\" gives \"%3\", typing it \"%4\"")
                .arg(paste, FHost.Text, pasted.Text, typed.Text);
        if (ok != (typed.Beeps == FHost.Beeps))
            return QString("paste of \"%1\" into \"%2\": result and typing's beeps differ").arg(paste, FHost.Text);
        return QString();
    }

    QString FMask;
    RegionalSettings FRegional;
    TestHost FHost;
    std::unique_ptr<TVorqCxMaskEditMode> FMode;
    // The same mask with the default blank, for a "*" blank (else null).
    TestHost FTwinHost;
    std::unique_ptr<TVorqCxMaskEditMode> FTwinMode;
};

} // namespace vorq::test
