#pragma once
// The input-mask engine: the mask language, its compilation, formatting and
// validation of masked text, and the editing rules of every edit type.
//
// Two position scales: mask positions are 1-based indexes into the compiled
// mask; text indexes are 0-based indexes into the display text and equal the
// caret positions of an edit control.
//
// The engine reads no process state: the regional settings are handed to it.

#include "regional_settings.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

namespace vorq {

// Classes of a mask position.
enum TVorqMaskCharClass : int {
    vmccNone = 0,        // beyond the end of the mask
    vmccLiteral = 1,     // shown, never typed over
    vmccRegional = 2,    // ".", "/", ":" (shown as a regional separator)
    vmccDirective = 3,   // "!", "<", ">", "\"
    vmccRequired = 4,    // "0", "A", "C", "L"
    vmccOptional = 5,    // "#", "9", "a", "c", "l"
    vmccSeparator = 6,   // ";"
    vmccSectionText = 7, // anything after a separator
};

// The editing action after which CheckDisplay tidies the text and caret.
enum class TVorqMaskCheckMode : int { vmskchkNone = 0, vmskchk_DELBACK = 1, vmskchk_DELETE = 2 };
constexpr TVorqMaskCheckMode vmskchkNone = TVorqMaskCheckMode::vmskchkNone;
constexpr TVorqMaskCheckMode vmskchk_DELBACK = TVorqMaskCheckMode::vmskchk_DELBACK;
constexpr TVorqMaskCheckMode vmskchk_DELETE = TVorqMaskCheckMode::vmskchk_DELETE;

// Directives in force at a position.
struct TVorqMaskDirectives {
    bool Reverse = false;
    bool Upper = false;
    bool Lower = false;
};

constexpr QChar MaskDefaultBlank = u' ';
constexpr QChar MaskSectionSeparator = u';';
constexpr QChar MaskNoSaveChar = u'0';

// Module routines on mask strings (pure functions).
int MaskCharClass(const QString& mask, int pos);
TVorqMaskDirectives MaskDirectives(const QString& mask, int pos);
QChar MaskLiteralChar(QChar ch, QChar editType, const RegionalSettings& rs);
QString MaskSectionText(const QString& mask, int pos);
bool MaskFindParam(const QString& mask, QChar letter, QString& value);
// True when a section names a type; dataPart receives the text before the first separator.
bool MaskEditType(const QString& mask, QChar& letter, QString& param, QString* dataPart = nullptr);
int MaskDataCount(const QString& mask, int n);
int MaskPosOfDataIndex(const QString& mask, int index);
bool MaskIsLiteralAt(const QString& mask, int index);
QString CompileMask(const QString& mask, const RegionalSettings& rs);
QString BuildDateTimeMask(QChar kind, const QString& param, const RegionalSettings& rs);
int LeadingNumber(const QString& text);
QString MaskFormatText(const QString& mask, const QString& value, QChar blank, const RegionalSettings& rs);
QString MaskPadLiterals(const QString& mask, const QString& value, QChar blank, const RegionalSettings& rs);
QString MaskPadSubField(const QString& mask, const QString& value, int startFld, int stopFld, int len, QChar blank);

class TVorqStandardMask {
public:
    explicit TVorqStandardMask(const RegionalSettings& rs);

    // Compiles and installs a mask; the same text again does nothing.
    void SetMask(const QString& ANewMask);
    static int MaskTextMaxLength(const QString& msk, const RegionalSettings& rs);

    QChar Blank() const { return FMaskBlank; }
    bool IsMasked() const { return !FEditMask.isEmpty(); }
    QChar MaskEdyTyp() const { return FMaskEdyTyp; }
    QString MaskEdyParam() const { return FMaskEdyPar; }
    bool InsertMode() const { return FInsertMode; }
    void SetInsertMode(bool value) { FInsertMode = value; }

    // Read-only views of the compiled state.
    const QString& EditMask() const { return FEditMask; }
    int MaxChars() const { return FMaxChars; }
    bool MaskSave() const { return FMaskSave; }
    const RegionalSettings& Regional() const { return FRegional; }
    // The primary language of the system is Japanese (half-width katakana count as letters).
    void SetJapaneseLanguage(bool value) { FJapanese = value; }

    int GetFirstEditChar() const;
    int GetLastEditChar() const;

    // Formatting and validation.
    void Format(QString& AText) const;
    void UnformatText(QString& AText) const;
    QString EmptyString() const;
    bool IsEmptyValue(const QString& AText) const;
    bool IsFullValid(QString& AText, int& Pos) const;
    bool FormatDateTime(QString& AText) const;
    // Whether a text reads as a value of the mask, as a paste reads it: a
    // number mask needs a number that fits; every other text reads.
    bool ReadsAsValue(const QString& AText) const;
    QString ValidateErrorText() const;

    // Editing.
    void InitEdition(QString& AText, int& ASelStart) const;
    void CursorInc(int& ACursorPos, int Incr) const;
    void CursorDec(int& ACursorPos) const;
    bool CheckInputChar(QChar& NewChar, int& ASelStart) const;
    bool InsertChar(QString& AText, QChar ch, int& ASelStart);
    bool InsertText(QString& AText, const QString& AInsText, int& ASelStart, int& ASelLength);
    void DeleteText(QString& AText, int ASelStart, int ASelLength) const;
    void CheckDisplay(QString& AText, int& ASelStart, TVorqMaskCheckMode CheckMode);
    void CheckDisplayLength(const QString& AText, int ASelStart, int& ASelLength) const;
    // Where the entered text ends: behind its last editable character that is
    // not blank, else at the first editable place (a number: its end).
    int EnteredTextEnd(const QString& AText) const;

private:
    QChar LiteralChar(QChar ch) const;
    bool HasParam(QChar ch) const;
    int EditPosToMaskPos(int index) const;
    bool IsLiteralIndex(int index) const;
    int NextEditPos(int index) const;
    int PriorEditPos(int index) const;
    QChar DecimalPoint() const;

    QString FormatValue(const QString& text, bool useMaskBlank) const;
    QString StripLiterals(const QString& text) const;
    QString PadDisplayText(const QString& text) const;
    QString RecheckChars(const QString& text) const;
    bool CharOK(QChar& ch, int maskPos) const;
    bool IsKatakanaChar(QChar ch) const;
    QString NormalizeDateTime(const QString& text, bool& allBlank) const;
    QString AlignSubfields(const QString& text) const;
    QString ZeroFillBlanks(const QString& text) const;
    QString ShiftRightDelete(const QString& text, int index) const;
    bool HasDisplayShape(const QString& text) const;
    // The length of a text up to its last editable character that is not blank.
    int EnteredLength(const QString& text) const;

    int FindLiteral(int maskPos, QChar ch) const;
    QString InsertByType(const QString& text, QChar ch, int& pos);
    QString InsertFixed(const QString& text, QChar ch, int& pos);
    QString InsertString(const QString& text, QChar ch, int& pos);
    QString InsertSectioned(const QString& text, QChar ch, int& pos);
    QString InsertShiftRight(QChar ch, int index, const QString& text);
    QString InsertGrow(QChar ch, int index, const QString& text);
    // A string text as its editable characters, and laid out again from them.
    QString StringValue(const QString& text) const;
    QString StringLayout(const QString& value) const;
    int EditableBefore(int index) const;
    QString OverwriteAt(QChar ch, int& index, const QString& text);
    int NextLiteralIndex(const QString& text, int index) const;
    QString DeleteByType(const QString& text, int index, int count) const;
    QString ShiftLeftDelete(const QString& text, int index, int count) const;
    QString PlainDelete(const QString& text, int index, int count) const;
    QString SectionDelete(const QString& text, int index) const;
    QString BlankRange(const QString& text, int index, int count) const;

    // Numeric type.
    QString NumFormat(const QString& text, QChar blank, bool* overflowed = nullptr) const;
    // A text read as a number is read when pasted: display text of its digits,
    // signs and decimal point.
    QString NumReadText(const QString& text, QChar blank, bool* overflowed = nullptr) const;
    // The number a person reads from a text ("1.234,50", "12.5", "12-"), as a
    // value text; false when the text holds none ("1e3", "12-3").
    bool ReadNumber(const QString& text, QString& value) const;
    // The number of editable places behind the mask's decimal point.
    int FractionDigits() const;
    // A shown number without its literals but the decimal point; other texts as they are.
    QString NumDisplayValue(const QString& text) const;
    // Every editable index shows the filler: the value did not fit.
    bool IsNumOverflow(const QString& text) const;
    QString NumDelete(const QString& text, int index, int count) const;
    QString NumUnformat(const QString& text) const;
    bool NumCharOK(QChar& ch) const;
    QString InsertNumeric(const QString& text, QChar ch, int& pos);
    QString CalcInsert(QChar ch, int index, const QString& text);
    QString InsertSign(const QString& text, QChar ch, int& pos);
    int LastIntegerBlank(const QString& text) const;
    bool NumNormalize(QString& text, bool strict);
    int DecimalPos(const QString& text) const;

    RegionalSettings FRegional;
    QString FEditMask;
    QChar FMaskBlank = MaskDefaultBlank;
    int FMaxChars = 0;
    bool FMaskSave = true;
    QChar FMaskEdyTyp = u'A';
    QString FMaskEdyPar;
    QString FEditMaskOryg;
    QList<int> FArrayDirPos;
    bool FWrongCharInput = false;
    bool FInsertMode = true;
    bool FJapanese = false;
    // Per mask position (index 0 is position 1): class and directives.
    QList<int> FClasses;
    QList<TVorqMaskDirectives> FDirectives;
    bool FReverse = false;

    int Cls(int pos) const;
};

} // namespace vorq
