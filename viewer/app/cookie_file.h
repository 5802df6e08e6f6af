#pragma once
// The profile's cookies kept in one file of their own, so that the profile
// itself can stay in memory: read into the cookie store when it is created,
// written a moment after every change and when the object ends. Session
// cookies are kept too. The file's folder may be shared (shared_folder.h):
// every write holds the folder's lock; a save after a change that finds the
// lock taken tries again a moment later instead of waiting.

#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

class QWebEngineCookieStore;

namespace vorq {

class TCookieFile : public QObject {
    Q_OBJECT
public:
    // Loads the file's cookies into store; store must outlive the object or
    // be its parent.
    TCookieFile(QString path, QWebEngineCookieStore* store, QObject* parent = nullptr);
    ~TCookieFile() override;

    const QString& Path() const { return FPath; }
    // Writes the cookies now, waiting a few seconds at most for the folder's
    // lock; false (logged) when the file cannot be written.
    bool Save();

private:
    void Load(QWebEngineCookieStore* store);
    void SaveSoonDue();
    bool Write(std::chrono::milliseconds lockWait);
    void Added(const QNetworkCookie& cookie);
    void Removed(const QNetworkCookie& cookie);

    QString FPath;
    QList<QNetworkCookie> FCookies;
    QTimer FSaveSoon;
    bool FDirty = false;
    bool FBusy = false; // the last write found the folder locked by another
};

} // namespace vorq
