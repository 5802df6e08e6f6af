#pragma once
// The generic edit dialog: an information caption with an icon, a vertical
// grid of named edit rows and a row of buttons. It sizes itself from its
// caption, rows and buttons, places itself, can keep its placement and row
// layout in a settings section, and answers the number of the button that
// closed it.

#include "vorq_action_list.h"
#include "vorq_cx_vertical_grid.h"
#include "vorq_forms.h"
#include "vorq_shortcut.h"
#include "vorq_system.h"
#include "vorq_vertical_grid_edit_items.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QFrame;
class QLabel;
class QPushButton;

namespace vorq {

enum TVorqEditBoxOption : int {
    veditboxNoEscExit = 0x01,
    veditboxColorNormal = 0x02,
    veditboxCenter = 0x04,
    veditboxToolFrame = 0x08,
    veditboxPosDesktopCenter = 0x10,
    veditboxPosMainFormCenter = 0x20,
    veditboxPosOwnerFormCenter = 0x40,
    veditboxCaptionWrappingOff = 0x80,
};
using TVorqEditBoxOptions = int;

// Half-way values go to the even neighbour.
int RoundHalfEven(double value);

class TVorqCustomEditBox : public TVorqForm {
    Q_OBJECT
public:
    explicit TVorqCustomEditBox(QObject* AOwner);
    ~TVorqCustomEditBox() override;

    TVorqCxVerticalGrid* VertGrid() const { return FVertGrid; }
    TVorqCxVerticalGridEditItems& EditItems() const { return FVertGrid->EditItems(); }
    const QString& InfoCaption() const { return FInfoCaption; }
    void SetInfoCaption(const QString& value);
    TVorqEditBoxOptions Options() const { return FOptions; }
    void SetOptions(TVorqEditBoxOptions value);
    // Writing a size marks it as set, so that Arrange keeps it.
    void SetWidth(int value);
    void SetHeight(int value);
    int HeaderWidth() const { return FVertGrid->RowHeaderWidth(); }
    void SetHeaderWidth(int value);

    // One button per caption, numbered from 1; a given handler runs after the
    // button's number is recorded.
    void AddButtons(const QStringList& captions, const TNotifyEvent& AOnClick = nullptr);
    TVorqAction* AddAction(const QString& AName, const QString& ACaption, const TNotifyEvent& AOnExecute,
                           TShortCut AShortCut, int AImageIndex);
    void Arrange();
    int ShowModalnie();
    void RestoreDisplay(const QString& ASection);
    void EditItemValueChangedForAll();
    // The dialog that holds the control; the message names the class it was called through.
    template <class TThrough = TVorqCustomEditBox>
    static TVorqCustomEditBox* SenderToEditBox(QObject* ASender, bool ACzyRaise)
    {
        return SenderToEditBoxAs(ASender, ACzyRaise, TThrough::staticMetaObject);
    }
    // Posts the value of the row being edited; false, with the row's message
    // shown and the editor kept, when the row refuses it. Every way the dialog
    // closes, its buttons and its actions run it first.
    bool PostEditingRow();

    int ButtonCount() const { return int(FButtonsList.size()); }
    QPushButton* Button(int index) const;
    QLabel* CaptionLabel() const { return FLabel; }
    QLabel* Image() const { return FImage; }
    QFrame* CaptionPanel() const { return FPanel; }
    QFrame* ButtonPanel() const { return FBtnPanel; }
    int HorMargin() const { return FHorMargin; }
    int VertMargin() const { return FVertMargin; }
    int BtnResult() const { return FBtnResult; }

    // The information box of a refused close; a message box by default.
    static inline std::function<void(QWidget* parent, const QString& title, const QString& text)> InformationBox;

protected:
    virtual void InitControls();
    void DoDestroy() override;
    void resizeEvent(QResizeEvent* event) override;

    // The click handler of each button, by its position.
    QList<TNotifyEvent> FButtonClicks;
    QList<QPushButton*> FButtonsList;
    bool FWidthSet = false;
    bool FHeightSet = false;
    bool FHeaderWidthSet = false;
    int FMaxWidth = 0;
    int FMaxHeight = 0;
    int FBtnResult = 0;
    bool FSaveVertGrid = false;

private:
    static TVorqCustomEditBox* SenderToEditBoxAs(QObject* ASender, bool ACzyRaise, const QMetaObject& AThrough);
    void FormCloseQuery(QObject* sender, bool& canClose);
    void FormKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift);
    void FormResize(QObject* sender);
    void ButtonClicked(int index);
    // Wraps the caption to the width; gives the lines.
    int WrapCaption(int width, QStringList& lines) const;
    void PlaceButtons();
    void PlaceForm();
    // Lays the panels and the grid out in the client area.
    void LayoutChildren();

    TVorqCxVerticalGrid* FVertGrid = nullptr;
    QFrame* FPanel = nullptr;
    QLabel* FLabel = nullptr;
    QLabel* FImage = nullptr;
    QFrame* FBtnPanel = nullptr;
    QString FInfoCaption;
    int FHorMargin = 5;
    int FVertMargin = 7;
    TVorqEditBoxOptions FOptions = 0;
    TVorqActionList* FActionList = nullptr;
    int FPanelHeight = 0;
    int FBtnPanelHeight = 0;
    bool FInArrange = false;
};

class TVorqEditBox : public TVorqCustomEditBox {
    Q_OBJECT
public:
    // The two default buttons "&Akceptacja" and "&Rezygnacja".
    explicit TVorqEditBox(QObject* AOwner);
    // One button per caption.
    TVorqEditBox(QObject* AOwner, const QStringList& captions);

    // Made with the create step run; owned by the application object.
    static TVorqEditBox* Create();
    static TVorqEditBox* CreateWithButtons(const QStringList& captions);

    bool ShowDialog() { return ShowModalnie() == 1; }
    void ShowMDIDialog(TVorqForm* AParentFrm, bool ACzyDefaultOnClick);
    void OnAcceptMDIData(QObject* Sender);
    void OnCancelMDIData(QObject* Sender);
    // The click events of the first and second button; raise the list's index error when missing.
    TNotifyEvent OnAccept() const;
    void SetOnAccept(const TNotifyEvent& value);
    TNotifyEvent OnCancel() const;
    void SetOnCancel(const TNotifyEvent& value);
    bool CzyDefaultButtons() const { return FCzyDefaultButtons; }

    // The edit dialog that holds the grid or the object, found up its object
    // tree; the messages name the class the call was made through.
    template <class TThrough = TVorqEditBox> static TVorqEditBox* GetVertGridEditBox(TVorqCxVerticalGrid* AVertGrid)
    {
        return GetVertGridEditBoxAs(AVertGrid, TThrough::staticMetaObject);
    }
    template <class TThrough = TVorqEditBox> static TVorqEditBox* GetControlEditBox(QObject* AControl, bool ACzyRaise)
    {
        return GetControlEditBoxAs(AControl, ACzyRaise, TThrough::staticMetaObject);
    }

private:
    static TVorqEditBox* GetVertGridEditBoxAs(TVorqCxVerticalGrid* AVertGrid, const QMetaObject& AThrough);
    static TVorqEditBox* GetControlEditBoxAs(QObject* AControl, bool ACzyRaise, const QMetaObject& AThrough);

    bool FCzyDefaultButtons = false;
};

// Frees a library form (its destroy step first) when it goes out of scope,
// unless it was freed already (as the application frees its forms on quitting).
struct TVorqFormFree {
    void operator()(TForm* form) const
    {
        if (TForm::IsLive(form))
            form->Free();
    }
};
using TVorqEditBoxPtr = std::unique_ptr<TVorqEditBox, TVorqFormFree>;

} // namespace vorq
