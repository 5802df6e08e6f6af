// The demo application that the update sequence replaces: a window naming its
// version. It records its start beside itself; with DEMO_CLOSE_AFTER_MS set
// (a virtual display, where nobody closes it) it closes itself.

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QString version = QStringLiteral(DEMO_VERSION);
    QFile record(QApplication::applicationDirPath() + QStringLiteral("/../demo-app-started"));
    if (record.open(QIODevice::WriteOnly | QIODevice::Truncate))
        record.write(version.toUtf8() + "\n");
    record.close();

    QLabel label(QStringLiteral("Program demonstracyjny VORQ, wersja %1").arg(version));
    label.setWindowTitle(QStringLiteral("Demo VORQ %1").arg(version));
    label.setMinimumSize(420, 120);
    label.setAlignment(Qt::AlignCenter);
    label.show();
    const int closeAfter = qEnvironmentVariableIntValue("DEMO_CLOSE_AFTER_MS");
    if (closeAfter > 0)
        QTimer::singleShot(closeAfter, &application, &QApplication::quit);
    return application.exec();
}
