#pragma once
// The sub-window that holds an MDI child form. Its system menu is its own:
// each item carries its system command in the action's data and runs it
// through the form; items are found by command, never by text. A maximize
// from the title bar is routed as the maximize command too.

#include <QMdiSubWindow>

class QAction;
class QMenu;

namespace vorq {

class TForm;

class TVorqMDISubWindow : public QMdiSubWindow {
    Q_OBJECT

public:
    explicit TVorqMDISubWindow(TForm* form);
    ~TVorqMDISubWindow() override;

    TForm* Form() const { return FForm; }

    // The system-menu item with the command (masked with 0xFFF0), or null.
    QAction* FindSystemMenuItem(int command) const;
    static int ItemCommand(const QAction* item);
    static void SetItemCommand(QAction* item, int command);

    // Sets the sub-window's state for the default handling of a system command.
    void ApplyWindowState(Qt::WindowStates state);

protected:
    void changeEvent(QEvent* event) override;

private:
    friend class TForm;

    void AddItem(const QString& caption, int command);

    TForm* FForm;
    QMenu* FMenu;
    bool FApplying = false;
};

} // namespace vorq
