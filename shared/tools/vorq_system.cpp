/*
 * Builds the library's environment object and its two actions: making a settings folder with
 * owner-only rights, and calling the look-and-feel hook. A static holder creates the instance as
 * the library's statics start. It clears the global pointer before freeing the instance.
 */
#include "vorq_system.h"

#include "folder_separator.h"
#include "folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <memory>

namespace vorq {

Q_LOGGING_CATEGORY(lcEnvironment, "vorq.environment")

TVorqEnvironment* VorqEnvironment = nullptr;

TVorqEnvironment::TVorqEnvironment()
    : ColorDisableInput(0xFF00000F), ColorDisableInputFont(0xFF00000D), ColorGridTitleSel(0x00C0DCC0),
      ConfIniFileName(QStringLiteral("STAINI.INI")), SystemDir(WithTrailingSeparator(ProgramFolder())),
      InsertState(false)
{
    TempDir = SystemDir;
    UserSettingsDir = WithTrailingSeparator(ShellFolderPath(CSIDL_APPDATA) + QStringLiteral("/VORQ/") +
                                            QFileInfo(ProgramFile()).completeBaseName());
}

bool TVorqEnvironment::MakeUserSettingsDir(const QString& folder)
{
    // The path is made absolute and clean first, so a relative or dotted path names the same
    // folders checked below.
    const QString leaf = QDir::cleanPath(QDir(folder).absolutePath());
    const QString parent = QFileInfo(leaf).absolutePath();
    QStringList levels{leaf};
    QString base = parent;
    // Under a parent with the library's folder name, that parent is made owner-only too, and
    // mkpath makes only the folders above it.
    if (QFileInfo(parent).fileName() == QLatin1String("VORQ")) {
        levels.prepend(parent);
        base = QFileInfo(parent).absolutePath();
    }
    if (!QDir().mkpath(base)) {
        qCWarning(lcEnvironment) << "cannot make settings folder" << base;
        return false;
    }
    for (const QString& level : levels) {
        if (QFileInfo(level).isDir())
            continue;
        if (!QDir().mkdir(level, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
            qCWarning(lcEnvironment) << "cannot make settings folder" << level;
            return false;
        }
    }
    return true;
}

void TVorqEnvironment::UstawLookFeel(QObject* object) const
{
    if (OnUstawLookFeel)
        OnUstawLookFeel(object);
}

namespace {

// Library start and end.
struct EnvironmentLifetime {
    std::unique_ptr<TVorqEnvironment> instance = std::make_unique<TVorqEnvironment>();
    EnvironmentLifetime() { VorqEnvironment = instance.get(); }
    // The global pointer is cleared first, so it never points at a destroyed object.
    ~EnvironmentLifetime()
    {
        VorqEnvironment = nullptr;
        instance.reset();
    }
} gEnvironmentLifetime;

} // namespace

} // namespace vorq
