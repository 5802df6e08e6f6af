#pragma once
// What the update job shows and starts, apart from its steps so that tests
// can answer the questions and record what would be started.

#include <QString>

namespace vorq {

class TDownloadPrompts;
class TFrmDownloadUpdate;

class TUpdateJobUi {
public:
    virtual ~TUpdateJobUi() = default;
    // A modal question with Yes and No and the question icon; true on Yes.
    virtual bool AskYesNo(const QString& caption, const QString& text) = 0;
    // The error box: caption "Błąd", stop icon, one OK button.
    virtual void ShowError(const QString& text) = 0;
    // Shows the download window modally; its result.
    virtual int ShowDownloadWindow(TFrmDownloadUpdate& window) = 0;
    // The download window's boxes; null for message boxes on the screen.
    virtual TDownloadPrompts* DownloadPrompts() { return nullptr; }
    // Hook for the download window before it starts (tests).
    virtual void PrepareDownloadWindow(TFrmDownloadUpdate& window) { (void)window; }
    // Starts the program directly, without a shell and without arguments.
    virtual void StartProgram(const QString& program) = 0;
};

// Message boxes and windows on the screen.
class TScreenUpdateJobUi : public TUpdateJobUi {
public:
    bool AskYesNo(const QString& caption, const QString& text) override;
    void ShowError(const QString& text) override;
    int ShowDownloadWindow(TFrmDownloadUpdate& window) override;
    void StartProgram(const QString& program) override;
};

} // namespace vorq
