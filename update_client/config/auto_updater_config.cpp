// The "-config" road of the update client: a dialog with the main program's
// path and the update archive's address, saved into the application's key of
// the key store (HKEY_LOCAL_MACHINE). The settings file is never written here.

#include "auto_updater.h"

#include "registry_hive.h"
#include "vorq_edit_box.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace vorq {

namespace {

// An update address of ordinary length: 80 characters.
const char* const OrdinaryAddress = "http://aktualizacje.sklep-ordana.example.pl/pobierz/ordanaviewer/wydanie-2026.7z";

// Makes the dialog wide enough for the address, and its buttons for their captions.
void FitAddress(TVorqEditBox& dialog, const QString& address)
{
    // The dialog sizes itself by its captions and row headers, not by the
    // values: it is made wide enough that a whole address shows, within the screen.
    TVorqCxVerticalGrid* grid = dialog.VertGrid();
    const QFontMetrics metrics(grid->font());
    const int value =
        std::max(metrics.horizontalAdvance(QString::fromLatin1(OrdinaryAddress)), metrics.horizontalAdvance(address));
    const int header = std::max(grid->AiCalcRowHeadersWidth(true), 100);
    // The grid's margins and frame, the lines between the cells and the editor's own frame.
    const int chrome = grid->Margins.left() + grid->Margins.right() + 2 * grid->frameWidth() + 24;
    int width = header + value + chrome + 2 * dialog.HorMargin();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        width = std::min(width, screen->availableGeometry().width());
    dialog.SetWidth(width);
    // The buttons get the room their captions and the style's frame need.
    for (int i = 0; i < dialog.ButtonCount(); ++i) {
        QPushButton* button = dialog.Button(i);
        button->setMinimumSize(button->sizeHint());
    }
}

} // namespace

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
    FitAddress(*dialog, FBaseUpdateURL);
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
