#pragma once
// The library's environment object: where the program lives, which file holds
// the library's settings, the colours that mark disabled input, and the
// application's hooks for the look and feel and a form's settings storage.

#include <QObject>
#include <QString>

#include <functional>

namespace vorq {

// A colour: with 0xFF in the high byte a system colour whose index is the low
// byte, otherwise red, green and blue from the low byte up.
using TColor = quint32;

using TNotifyEvent = std::function<void(QObject* sender)>;
// Returns the settings storage a form should use, or null for the default ini storage.
using TVorqGetFormStorageFun = std::function<QObject*(QObject* sender)>;

class TVorqEnvironment {
public:
    TVorqEnvironment();

    TColor ColorDisableInput;
    TColor ColorDisableInputFont;
    TColor ColorGridTitleSel;
    QString ConfIniFileName;
    QString SystemDir; // the program's folder, with a trailing "/"
    QString TempDir;
    bool InsertState;
    TNotifyEvent OnUstawLookFeel;
    TVorqGetFormStorageFun OnGetFormStorage;

    void UstawLookFeel(QObject* object) const;
};

// The one instance: made at library start, freed and set to null at library end.
extern TVorqEnvironment* VorqEnvironment;

} // namespace vorq
