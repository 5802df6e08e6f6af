#pragma once
// The download window's questions and error boxes, apart from the window so
// that tests can answer them.

#include <QString>

class QWidget;

namespace vorq {

class TDownloadPrompts {
public:
    virtual ~TDownloadPrompts() = default;
    // The error box, captioned with the application title.
    virtual void ShowError(QWidget* parent, const QString& text) = 0;
    // "Przerwać pobieranie aktualizacji?"; true on Yes.
    virtual bool ConfirmCancel(QWidget* parent) = 0;
};

// Message boxes on the screen.
class TMessageBoxDownloadPrompts : public TDownloadPrompts {
public:
    void ShowError(QWidget* parent, const QString& text) override;
    bool ConfirmCancel(QWidget* parent) override;
};

} // namespace vorq
