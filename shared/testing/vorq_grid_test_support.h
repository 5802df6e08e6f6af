#pragma once
// Test helper: a form holding a vertical grid, optionally between a line edit
// and a button, that keeps the grid's edit errors.

#include "vorq_cx_vertical_grid.h"
#include "vorq_vertical_grid_edit_items.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

namespace vorq::test {

struct TGridTestForm {
    QWidget form;
    QLineEdit* before = nullptr;
    TVorqCxVerticalGrid* grid = nullptr;
    QPushButton* after = nullptr;
    QStringList Errors;

    // neighbours: a line edit "before" the grid and a button "after" it.
    explicit TGridTestForm(bool neighbours = false)
    {
        auto* layout = new QVBoxLayout(&form);
        if (neighbours) {
            before = new QLineEdit(&form);
            before->setObjectName(QStringLiteral("before"));
            layout->addWidget(before);
        }
        grid = new TVorqCxVerticalGrid(&form);
        layout->addWidget(grid);
        if (neighbours) {
            after = new QPushButton(QStringLiteral("OK"), &form);
            after->setObjectName(QStringLiteral("after"));
            layout->addWidget(after);
        }
        form.resize(400, neighbours ? 500 : 400);
        grid->OnEditError = [this](const QString& message) { Errors << message; };
    }
    TVorqCxVerticalGridEditItems& Items() { return grid->EditItems(); }
    bool Show()
    {
        form.show();
        form.activateWindow();
        return QTest::qWaitForWindowActive(&form);
    }
    // Opens the row's in-place editor.
    bool Edit(TVorqVerticalGridEditItem* item)
    {
        if (!form.isVisible() && !Show())
            return false;
        Items().FocuseEdit(item);
        grid->setFocus(Qt::OtherFocusReason);
        return QTest::qWaitFor([&] { return item->IsEditing(); }, 2000);
    }
};

} // namespace vorq::test
