#pragma once
// Test forms that write their hook calls into one shared log, a main form with
// an MDI area that logs the notifications it receives, and a watchdog that
// ends a modal loop that a failed check left open.

#include "vorq_forms.h"
#include "vorq_menu_servis.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>

namespace vorq::test {

inline QStringList& HookLog()
{
    static QStringList log;
    return log;
}

inline void LogHook(const QObject* form, const QString& what)
{
    HookLog().append(form->objectName() + QLatin1Char('.') + what);
}

class TLogForm : public TVorqForm {
    Q_OBJECT

public:
    explicit TLogForm(QObject* AOwner, void* ACreateParam = nullptr) : TVorqForm(AOwner, ACreateParam)
    {
        setObjectName(QStringLiteral("form"));
        OnCreate = [this](QObject*) { LogHook(this, QStringLiteral("OnCreate")); };
        OnDestroy = [this](QObject*) { LogHook(this, QStringLiteral("OnDestroy")); };
        OnEndChildDialog = [this](QObject* dialog) {
            LogHook(this, QStringLiteral("OnEndChildDialog(") + dialog->objectName() + u')');
        };
        OnGetChildData = [this](QObject* dialog) {
            LogHook(this, QStringLiteral("OnGetChildData(") + dialog->objectName() + u')');
        };
    }
    ~TLogForm() override { LogHook(this, QStringLiteral("~")); }

    void UpdateSystemMenu() override
    {
        LogHook(this, QStringLiteral("UpdateSystemMenu"));
        TVorqForm::UpdateSystemMenu();
    }

    QRect MaximizeArea;            // empty: no maximize area
    bool ThrowInDestroy = false;   // the destroy handler raises
    bool ThrowNonStandard = false; // what it raises is no exception class: throw 42

    using TVorqForm::IsInMaximizeRect;

protected:
    void BeforeFormCreate() override { LogHook(this, QStringLiteral("BeforeFormCreate")); }
    void AfterFormCreate() override { LogHook(this, QStringLiteral("AfterFormCreate")); }
    void ChildDialogEnded() override { LogHook(this, QStringLiteral("ChildDialogEnded")); }
    void RestoreFormPlacement() override
    {
        LogHook(this, QStringLiteral("RestoreFormPlacement"));
        TVorqForm::RestoreFormPlacement();
    }
    void SaveFormPlacement() override
    {
        LogHook(this, QStringLiteral("SaveFormPlacement"));
        TVorqForm::SaveFormPlacement();
    }
    void DoDestroy() override
    {
        if (ThrowInDestroy)
            OnDestroy = [this](QObject*) {
                if (ThrowNonStandard)
                    throw 42;
                throw EVorqError(QStringLiteral("destroy failed"));
            };
        TVorqForm::DoDestroy();
    }
    bool GetMDIMaximizeRect(QRect& ARect) override
    {
        ARect = MaximizeArea;
        return !MaximizeArea.isEmpty();
    }
};

// A second class, so that its settings section differs.
class TFrmOther : public TLogForm {
    Q_OBJECT

public:
    using TLogForm::TLogForm;
};

// The main form: an MDI area, and the notifications it receives in the log.
class TLogMainForm : public TLogForm {
    Q_OBJECT

public:
    explicit TLogMainForm(QObject* AOwner, void* ACreateParam = nullptr) : TLogForm(AOwner, ACreateParam)
    {
        setObjectName(QStringLiteral("main"));
        SetFormStyle(TFormStyle::fsMDIForm);
        resize(800, 600);
    }

protected:
    void customEvent(QEvent* event) override
    {
        if (event->type() == TVorqMenuServisEvent::EventType) {
            auto* note = static_cast<TVorqMenuServisEvent*>(event);
            LogHook(this, QStringLiteral("notify(%1,%2)").arg(note->Sender()->objectName()).arg(note->Code()));
        }
        TLogForm::customEvent(event);
    }
};

// Ends every modal loop after a time, so that a test whose check failed
// inside the loop fails instead of hanging.
class TModalWatchdog {
public:
    explicit TModalWatchdog(TForm* form, int ms = 5000)
    {
        QPointer<TForm> guard(form);
        FTimer.setSingleShot(true);
        QObject::connect(&FTimer, &QTimer::timeout, [guard] {
            if (guard && guard->IsModal()) {
                qWarning("watchdog: modal loop ended");
                guard->SetModalResult(mrAbort);
            }
        });
        FTimer.start(ms);
    }

private:
    QTimer FTimer;
};

} // namespace vorq::test
