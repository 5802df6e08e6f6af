// The "-config" road of the update client: a dialog with the main program's
// path and the update archive's address, saved into the application's key of
// the key store (HKEY_LOCAL_MACHINE). The settings file is never written here.

#include "auto_updater.h"

#include "registry_hive.h"
#include "vorq_edit_box.h"

namespace vorq {

void TAutoUpdater::ConfigOnly(const QString& AppName)
{
    TAutoUpdater updater(AppName);
    // An empty "URL" is allowed here.
    updater.ReadConfig();
    updater.OpenConfig();
}

bool TAutoUpdater::OpenConfig()
{
    const TVorqEditBoxPtr dialog(
        TVorqEditBox::CreateWithButtons({QStringLiteral("&Zapisz"), QStringLiteral("&Anuluj")}));
    dialog->SetCaption(QStringLiteral("Automatyczne aktualizacje"));
    dialog->VertGrid()->AlignWithMargins = true;
    dialog->SetInfoCaption(QStringLiteral("Aplikacja: ") + FAppName);
    dialog->EditItems()
        .AddMaskEdit(QStringLiteral("EXE"), QStringLiteral("Plik wykonywalny"), nullptr, false)
        ->SetValue(Variant(FMainAppExe));
    dialog->EditItems()
        .AddMaskEdit(QStringLiteral("URL"), QStringLiteral("Adres aktualizacji URL"), nullptr, false)
        ->SetValue(Variant(FBaseUpdateURL));
    const bool saved = dialog->ShowDialog();
    if (saved) {
        FMainAppExe = dialog->EditItems().EditByName(QStringLiteral("EXE"))->AsString();
        FBaseUpdateURL = dialog->EditItems().EditByName(QStringLiteral("URL"))->AsString();
        SaveConfig();
    }
    return saved;
}

void TAutoUpdater::SaveConfig()
{
    RegistryHive hive = RegistryHive::LocalMachine();
    const QString key = QStringLiteral("Software\\VORQ\\") + FAppName;
    hive.WriteString(key, QStringLiteral("UpdateURL"), FBaseUpdateURL);
    hive.WriteString(key, QStringLiteral("MainAppExe"), FMainAppExe);
}

} // namespace vorq
