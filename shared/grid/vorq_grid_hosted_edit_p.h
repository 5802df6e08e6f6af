#pragma once
// The library's own editors hosted as the grid's in-place editors.

#include "vorq_custom_edit.h"
#include "vorq_cx_mask_edit.h"
#include "vorq_grid_edit_base.h"

#include <QFrame>

namespace vorq {

// The library's own editor of the properties, hosted as the in-place editor.
// Its copy of the properties raises no events: the grid raises them from the
// row's properties, with the hosting editor as the sender, as for every kind.
class THostedGridEdit : public TVorqGridEdit {
    Q_OBJECT
public:
    THostedGridEdit(TVorqCustomEditProperties& properties, TVorqCustomEdit* inner, QWidget* parent)
        : TVorqGridEdit(properties, parent), FInner(inner)
    {
        FInner->setParent(this);
        FInner->setFrameShape(QFrame::NoFrame);
        TVorqCustomEditProperties* own = FInner->Properties();
        own->OnEditValueChanged = nullptr;
        own->OnValidate = nullptr;
        own->OnChange = [this](QObject*) { ContentChanged(); };
        SetUpSingle(FInner);
    }
    Variant EditingValue() const override
    {
        if (!FInner->EditModified())
            return FInner->EditValue();
        // A masked editor turns its text into a value itself.
        return qobject_cast<TVorq_cxCustomMaskEdit*>(FInner) ? FInner->EditingValue() : FInner->DisplayValue();
    }
    bool ReportsOwnErrors() const override { return true; }
    void Detach() override
    {
        TVorqGridEdit::Detach();
        FInner->Properties()->OnChange = nullptr;
    }
    void ValidateValue(Variant& displayValue, QString& errorText, bool& error) override
    {
        displayValue = FInner->DisplayValue();
        FInner->Properties()->ValidateDisplayValue(displayValue, errorText, error, FInner);
    }

protected:
    void ShowValue(const Variant& value) override { FInner->SetEditValue(value); }
    // The hosted editor takes the posted value as its own, so that leaving it checks nothing again.
    void ValuePosted() override { FInner->SetEditValue(EditValue()); }

protected:
    TVorqCustomEdit* FInner;
};

} // namespace vorq
