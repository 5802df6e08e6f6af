/*
 * Shows two fixed boxes through ShowMBox: an error under the application's title, and the
 * remote-session refusal.
 */
#include "error_box.h"

#include "vorq_mbox.h"

namespace vorq {

void ShowErrorBox(const QString& message)
{
    ShowMBox(message, {QStringLiteral("OK")}, QString::fromUtf8(ApplicationTitle), vmboxIcoError);
}

void ShowRemoteRefusal()
{
    ShowMBox(QStringLiteral("Z programu nie można korzystać zdalnie."), {QStringLiteral("OK")},
             QStringLiteral("Informacja"));
}

} // namespace vorq
