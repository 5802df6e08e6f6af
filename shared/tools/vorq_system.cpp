#include "vorq_system.h"

#include "platform/core/folders.h"

#include <memory>

namespace vorq {

TVorqEnvironment* VorqEnvironment = nullptr;

TVorqEnvironment::TVorqEnvironment()
    : ColorDisableInput(0xFF00000F),
      ColorDisableInputFont(0xFF00000D),
      ColorGridTitleSel(0x00C0DCC0),
      ConfIniFileName(QStringLiteral("STAINI.INI")),
      SystemDir(ProgramFolder()),
      InsertState(false)
{
    if (!SystemDir.endsWith(u'/'))
        SystemDir += u'/';
    TempDir = SystemDir;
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
    ~EnvironmentLifetime()
    {
        VorqEnvironment = nullptr;
        instance.reset();
    }
} gEnvironmentLifetime;

} // namespace

} // namespace vorq
