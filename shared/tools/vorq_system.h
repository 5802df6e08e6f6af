#pragma once
// The library's environment object: where the program lives, which file holds
// the library's settings, the colours that mark disabled input, and the
// application's hooks for the look and feel and a form's settings storage.

#include "vorq_object.h"

#include <QObject>
#include <QString>

#include <functional>

namespace vorq {

// A colour: with 0xFF in the high byte a system colour whose index is the low
// byte, otherwise red, green and blue from the low byte up.
using TColor = quint32;

using TNotifyEvent = std::function<void(QObject* sender)>;
// Returns the settings storage a form should use, or null for the default ini
// storage. The sender is the form's placement storage.
using TVorqGetFormStorageFun = std::function<TObject*(TObject* sender)>;

class TVorqEnvironment {
public:
    TVorqEnvironment();

    TColor ColorDisableInput;
    TColor ColorDisableInputFont;
    TColor ColorGridTitleSel;
    QString ConfIniFileName;
    QString SystemDir; // the program's folder, with a trailing "/"
    QString TempDir;
    // The user's own folder for the library's settings files, with a trailing
    // "/": "VORQ/<program's base name>/" in the user's application-data folder.
    QString UserSettingsDir;
    bool InsertState;
    TNotifyEvent OnUstawLookFeel;
    TVorqGetFormStorageFun OnGetFormStorage;

    void UstawLookFeel(QObject* object) const;

    // Makes a settings folder, and a missing "VORQ" folder above it, with mode
    // 0700; an existing folder is left as it is. False when it cannot be made.
    static bool MakeUserSettingsDir(const QString& folder);
};

// The one instance: made at library start, freed and set to null at library end.
extern TVorqEnvironment* VorqEnvironment;

} // namespace vorq
