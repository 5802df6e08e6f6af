#pragma once
// The grid's row tree: category rows (a caption), editor rows (one editor)
// and multi-editor rows (editor cells side by side). Every row owns its child
// rows; a multi-editor row owns its cells; every editor owns its edit
// properties.

#include "variant.h"
#include "vorq_grid_edit_base.h"
#include "vorq_object.h"

#include <QString>

#include <memory>
#include <vector>

namespace vorq {

class TVorqCxVerticalGrid;
class TcxCustomRow;

struct TcxRowOptions {
    bool Focusing = true;
    bool TabStop = true;
    bool ShowInCustomizationForm = true;
};

struct TcxEditorOptions {
    bool Editing = true;
    bool Focusing = true;
};

// What an editor shows and holds: the properties of an editor row, or one
// cell of a multi-editor row.
class TcxCustomEditorRowProperties : public TObject {
public:
    ~TcxCustomEditorRowProperties() override;
    TcxCustomRow* Row() const { return FRow; }

    QString Caption;
    QString Hint;
    TcxEditorOptions Options;

    const Variant& Value() const { return FValue; }
    void SetValue(const Variant& value);

    TVorqCustomEditProperties* EditProperties() const { return FEditProperties.get(); }
    // Replaces the edit properties with a new object of the class; everything
    // set on the old one goes with it.
    void SetEditPropertiesClass(const TcxCustomEditPropertiesClass& cls);

protected:
    explicit TcxCustomEditorRowProperties(TcxCustomRow* row) : FRow(row) {}

private:
    TcxCustomRow* FRow;
    Variant FValue;
    std::unique_ptr<TVorqCustomEditProperties> FEditProperties;
};

class TcxEditorRowProperties : public TcxCustomEditorRowProperties {
public:
    explicit TcxEditorRowProperties(TcxCustomRow* row) : TcxCustomEditorRowProperties(row) {}
    QString ClassName() const override { return QStringLiteral("TcxEditorRowProperties"); }
};

// One cell of a multi-editor row.
class TcxEditorRowItemProperties : public TcxCustomEditorRowProperties {
public:
    explicit TcxEditorRowItemProperties(TcxCustomRow* row) : TcxCustomEditorRowProperties(row) {}
    QString ClassName() const override { return QStringLiteral("TcxEditorRowItemProperties"); }
    // Position in the row's cells.
    int Index() const;
    // Share of the row's value width, relative to the other cells.
    int Width = 50;
};

class TcxCustomRow : public TObject {
public:
    ~TcxCustomRow() override;

    TVorqCxVerticalGrid* Grid() const { return FGrid; }
    QString Name;
    // The parent row; null for a top-level row.
    TcxCustomRow* Parent() const;
    // Position among the parent's children.
    int Index() const;
    // Depth: 0 for a top-level row.
    int Level() const;
    int Count() const { return int(FChildren.size()); }
    TcxCustomRow* Rows(int index) const { return FChildren.at(std::size_t(index)).get(); }
    bool HasChildren() const { return !FChildren.empty(); }
    // Whether row is this row or lies under it.
    bool IsOrContains(const TcxCustomRow* row) const;

    bool Visible() const { return FVisible; }
    void SetVisible(bool value);
    bool Expanded() const { return FExpanded; }
    void SetExpanded(bool value);
    // The height set for the row; -1 for the default.
    int Height() const { return FHeight; }
    void SetHeight(int value);
    TcxRowOptions Options;

    // Tells the grid to redraw the row.
    void Changed();

protected:
    explicit TcxCustomRow(TVorqCxVerticalGrid* grid) : FGrid(grid) {}

private:
    friend class TVorqCxVerticalGrid;
    TVorqCxVerticalGrid* FGrid;
    TcxCustomRow* FParent = nullptr; // the grid's root row for a top-level row
    std::vector<std::unique_ptr<TcxCustomRow>> FChildren;
    bool FVisible = true;
    bool FExpanded = true;
    int FHeight = -1;
};

// The root of the tree, which the grid keeps for itself.
class TcxRootRow : public TcxCustomRow {
public:
    explicit TcxRootRow(TVorqCxVerticalGrid* grid) : TcxCustomRow(grid) {}
    QString ClassName() const override { return QStringLiteral("TcxRootRow"); }
};

class TcxCategoryRow : public TcxCustomRow {
public:
    explicit TcxCategoryRow(TVorqCxVerticalGrid* grid) : TcxCustomRow(grid) {}
    QString ClassName() const override { return QStringLiteral("TcxCategoryRow"); }
    QString Caption;
};

class TcxCustomEditorRow : public TcxCustomRow {
protected:
    using TcxCustomRow::TcxCustomRow;
};

class TcxEditorRow : public TcxCustomEditorRow {
public:
    explicit TcxEditorRow(TVorqCxVerticalGrid* grid) : TcxCustomEditorRow(grid), Properties(this) {}
    QString ClassName() const override { return QStringLiteral("TcxEditorRow"); }
    TcxEditorRowProperties Properties;
};

enum class TSeparatorKind { skVertLine, skString };

class TcxMultiEditorRow : public TcxCustomRow {
public:
    explicit TcxMultiEditorRow(TVorqCxVerticalGrid* grid) : TcxCustomRow(grid) {}
    QString ClassName() const override { return QStringLiteral("TcxMultiEditorRow"); }

    int EditorCount() const { return int(FEditors.size()); }
    TcxEditorRowItemProperties* Editors(int index) const { return FEditors.at(std::size_t(index)).get(); }
    int IndexOfEditor(const TcxEditorRowItemProperties* cell) const;
    TcxEditorRowItemProperties* AddEditor();
    // Frees the cell.
    void DeleteEditor(int index);

    TSeparatorKind SeparatorKind = TSeparatorKind::skVertLine;
    QString SeparatorString;

private:
    std::vector<std::unique_ptr<TcxEditorRowItemProperties>> FEditors;
};

} // namespace vorq
