#pragma once
// Random masks from a small grammar and random editing on them, with the
// invariants that must hold after every step. Used by the randomized test and
// the fuzz target; the choices come from any source of numbers.

#include "mask_test_support.h"
#include "vorq_standard_mask.h"
#include "vorq_mask_edit_mode.h"

#include <QRegularExpression>
#include <QString>

#include <functional>
#include <memory>

namespace vorq::test {

// Next choice below n (n > 0).
using ChoiceSource = std::function<int(int n)>;

inline QString RandomMask(const ChoiceSource& pick)
{
    static const char* kTypes[] = {"", ";A", ";C", ";S", ";A3u", ";C8d", ";S12", ";N", ";N-", ";D", ";T", ";Tl", ";Z", ";Zl"};
    const QString type = kTypes[pick(int(std::size(kTypes)))];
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
        static const char* kPieces[] = {"0", "9", "#", "L", "l", "A", "a", "C", "c", "-", "(", ")", " ",
                                        "/", ":", ".", "\\;", "\\9", "<", ">", "99", "00", "LL"};
        const int n = 1 + pick(10);
        const bool literals = type != ";S" && type != ";S12"; // string texts move their literals
        for (int i = 0; i < n; ++i) {
            const QString piece = kPieces[pick(int(std::size(kPieces)))];
            if (!literals && !QStringLiteral("09#LlAaCc<>").contains(piece[0]))
                continue;
            data += piece;
        }
        // A right-aligned variable-length string is not edited right-aligned: left out.
        if (literals && pick(8) == 0)
            data.prepend(u'!');
    }
    static const char* kOptions[] = {"", "", ";0", ";1", ";L0", ";L1", ";B_", ";B*", "; "};
    return data + type + kOptions[pick(int(std::size(kOptions)))];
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
    // A value shows every blank as a space: a typed space is then one more blank.
    if (m.Blank() != u' ' && text.contains(u' '))
        return QString();
    QString once = text;
    m.Format(once);
    QString twice = once;
    m.Format(twice);
    if (twice != once)
        return QString("format not stable: \"%1\" -> \"%2\" -> \"%3\"").arg(text, once, twice);
    QString value = text;
    m.UnformatText(value);
    QString back = value;
    m.Format(back);
    if (back != once)
        return QString("format of the value \"%1\" is \"%2\", of the text \"%3\" is \"%4\"").arg(value, back, text, once);
    return QString();
}

// One editor with its mode, driven by random keys.
class MaskScenario {
public:
    MaskScenario(const QString& mask, const RegionalSettings& rs) : FMask(mask), FRegional(rs)
    {
        FMode = std::make_unique<TVorqCxMaskEditMode>(&FHost, nullptr, rs);
        FMode->Compile(mask);
        QString text = FMode->GetEmptyString();
        int start = 0;
        FMode->Mask().InitEdition(text, start);
        FHost.Text = text;
        FHost.SetSelStart(start);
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
        const int op = pick(16);
        QString expectBeep; // "" no check, "0" none, "1" at least one
        if (op < 8) {
            QChar ch = kChars[pick(int(kChars.size()))];
            expectBeep = ExpectedBeep(ch);
            FMode->PressSymbol(ch);
        } else if (op == 8) {
            FMode->PressBackSpace();
        } else if (op == 9) {
            FMode->PressDelete();
        } else if (op == 10) {
            pick(2) ? FMode->PressLeft() : FMode->PressRight();
        } else if (op == 11) {
            pick(2) ? FMode->PressHome() : FMode->PressEnd();
        } else if (op == 12) {
            ToggleInsertMode(*FMode);
        } else if (op == 13) {
            const int len = int(FHost.Text.size());
            FHost.SetSelStart(pick(len + 1));
            FHost.SetSelLength(pick(len + 1));
        } else {
            QString paste;
            const int n = pick(12);
            for (int i = 0; i < n; ++i)
                paste += kChars[pick(int(kChars.size()))];
            const QString why = CheckPasteEqualsTyping(paste);
            if (!why.isEmpty())
                return why;
            FMode->PasteText(paste);
        }
        FMode->LMouseDown();
        if (FHost.Start < 0 || FHost.Start > FHost.Text.size())
            return "caret outside the text";
        if (expectBeep == "0" && FHost.Beeps != beeps)
            return QString("beep without a failed insertion in \"%1\"").arg(before);
        if (expectBeep == "1" && FHost.Beeps == beeps)
            return QString("no beep for a failed insertion in \"%1\"").arg(before);
        const QString why = CheckText(Mask(), FHost.Text);
        return why.isEmpty() ? why : why + " (before: \"" + before + "\")";
    }

private:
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

    QString CheckPasteEqualsTyping(const QString& paste)
    {
        if (Mask().MaskEdyTyp() == u'N' || !Mask().InsertMode() || FHost.Length > 0)
            return QString();
        TestHost typed = FHost;
        TVorqCxMaskEditMode typing(&typed, nullptr, FRegional);
        typing.Compile(FMask);
        TestHost pasted = FHost;
        TVorqCxMaskEditMode pasting(&pasted, nullptr, FRegional);
        pasting.Compile(FMask);
        for (QChar ch : paste)
            typing.PressSymbol(ch);
        const bool ok = pasting.PasteText(paste);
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
};

} // namespace vorq::test
