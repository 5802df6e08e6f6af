#pragma once
// The menu service: lists objects, as a rule the open forms, as entries of a
// menu. Entries that share a name are told apart by a number in the caption:
// "Faktura", "Faktura (2)", "Faktura (3)". TVorqMenuServis places them as
// actions of one QMenu, optionally below a separator line.
//
// The notification by which a form tells the main form about its life is the
// event TVorqMenuServisEvent (type 0x8004), sent synchronously.

#include "vorq_object.h"
#include "vorq_system.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace vorq {

// The notification's message number and codes.
constexpr int WM_VORQ_MENUSERVIS = 0x8004;
constexpr int MENUSERVIS_FORM_CREATED = 1;
constexpr int MENUSERVIS_FORM_DESTROYING = 2;
constexpr int MENUSERVIS_MDI_DIALOG_OPENED = 4;
constexpr int MENUSERVIS_MDI_DIALOG_CLOSED = 5;

class TVorqMenuServisEvent : public QEvent {
public:
    static constexpr QEvent::Type EventType = QEvent::Type(WM_VORQ_MENUSERVIS);

    TVorqMenuServisEvent(QObject* sender, int code)
        : QEvent(EventType), WParam(reinterpret_cast<qintptr>(sender)), LParam(code), FSender(sender)
    {}
    TVorqMenuServisEvent* clone() const override { return new TVorqMenuServisEvent(*this); }

    QObject* Sender() const { return FSender; }
    int Code() const { return int(LParam); }

    const qintptr WParam; // the sender's address
    const qintptr LParam; // the code

private:
    QObject* FSender;
};

// The application's main form, the default receiver of the notification.
// Held weakly: a freed form reads as null.
void SetApplicationMainForm(QWidget* form);
QWidget* ApplicationMainForm();

// One entry: its menu item (owned), its name and the object it stands for.
class TVorqCustomMenuServisItem : public TObject {
public:
    explicit TVorqCustomMenuServisItem(QObject* AMenuItem);
    ~TVorqCustomMenuServisItem() override;
    VORQ_CLASS_NAME(TVorqCustomMenuServisItem)

    virtual void SetCaption(const QString& caption) = 0;
    virtual void SetEnabled(bool enabled) = 0;

    QPointer<QObject> FMenuItem;
    QString Nazwa;
    QObject* ObjectData = nullptr;
};

class TVorqMenuServisItem : public TVorqCustomMenuServisItem {
public:
    explicit TVorqMenuServisItem(QAction* AMenuItem);
    VORQ_CLASS_NAME(TVorqMenuServisItem)

    QAction* Action() const;
    void SetCaption(const QString& caption) override;
    void SetEnabled(bool enabled) override;
};

class TVorqCustomMenuServis : public QObject {
    Q_OBJECT
public:
    explicit TVorqCustomMenuServis(QObject* AOwner);
    ~TVorqCustomMenuServis() override;

    virtual QString ClassName() const { return QStringLiteral("TVorqCustomMenuServis"); }

    // Put a separator line before the first entry.
    bool LineSeparator = true;

    // Entries are found by their object, compared by identity.
    virtual void AddMenuItem(const QString& Nazwa, QObject* obiekt, const TNotifyEvent& OnClickMenu);
    virtual void DelMenuItem(QObject* obiekt);
    void ChangeMenuItem(const QString& Nazwa, QObject* obiekt);
    void EnableMenuItem(bool stan, QObject* obiekt);
    QObject* GetObjectByMenuItem(QObject* Item) const;
    // Shows the object of the clicked menu item, which must be a form.
    void DefaultOnClickMenuItem(QObject* Sender);
    // Sends the notification with Sender and param to DestFrm, or to the
    // application's main form; does nothing without either, never fails.
    static void MenuServisProc(QObject* Sender, int param, QWidget* DestFrm = nullptr);

    int EntryCount() const { return int(FItemsList.size()); }
    TVorqCustomMenuServisItem* Entry(int index) const { return FItemsList.at(size_t(index)).get(); }

protected:
    virtual void InsertMenuEntry(const QString& Nazwa, QObject* obiekt, const TNotifyEvent& OnClickMenu) = 0;
    virtual void RemoveMenuEntry(TVorqCustomMenuServisItem& entry) = 0;
    void AppendEntry(std::unique_ptr<TVorqCustomMenuServisItem> entry);

private:
    int IndexOfObject(const QObject* obiekt) const;
    void RenumberCaptions(const QString& Nazwa);

    std::vector<std::unique_ptr<TVorqCustomMenuServisItem>> FItemsList;
};

class TVorqMenuServis : public TVorqCustomMenuServis {
    Q_OBJECT
public:
    // AOwner must be a QMenu: it owns the service, and the entries appear in
    // it. Another owner raises "Nieprawidłowy Owner<>TMenuItem:TVorqMenuServis".
    explicit TVorqMenuServis(QObject* AOwner);
    ~TVorqMenuServis() override;

    QString ClassName() const override { return QStringLiteral("TVorqMenuServis"); }

    void AddMenuItem(const QString& Nazwa, QObject* obiekt, const TNotifyEvent& OnClickMenu) override;
    void DelMenuItem(QObject* obiekt) override;

protected:
    TVorqMenuServis(QObject* AOwner, const QString& className);
    void InsertMenuEntry(const QString& Nazwa, QObject* obiekt, const TNotifyEvent& OnClickMenu) override;
    void RemoveMenuEntry(TVorqCustomMenuServisItem& entry) override;

    QPointer<QMenu> FOwnerMenuItem;
};

} // namespace vorq
