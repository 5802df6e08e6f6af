// Saving and restoring the grid's row layout: the two column widths and, per
// row, "ParentRowName,Index,Visible,Expanded,Height" under the key prefix + "-" + the row's name.

#include "vorq_cx_vertical_grid.h"

#include "vorq_forms.h"
#include "vorq_general_tools.h"
#include "vorq_grid_log_p.h"
#include "vorq_grid_metrics.h"
#include "vorq_storage.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace vorq {

using namespace grid_metrics;

namespace {

// Drops any namespace qualification: "vorq::TSomeForm" gives "TSomeForm".
QString BareClassName(const QObject* object)
{
    const QString name = QString::fromLatin1(object->metaObject()->className());
    const auto colon = name.lastIndexOf(u':');
    return colon < 0 ? name : name.mid(colon + 1);
}

// Surrounding spaces are ignored. " 12 " gives 12, while "x" or an empty string gives the
// fallback.
int ParseInt(const QString& text, int fallback)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

// What one stored row value asks for.
struct RowPlan {
    // The row the stored value belongs to.
    TcxCustomRow* Row = nullptr;
    // True only when the stored value has all five parts. Rows without one keep their visibility,
    // expansion, height and position.
    bool Applied = false;
    // False when a named parent is not found, so the row keeps its present parent.
    bool ParentChange = false;
    TcxCustomRow* Parent = nullptr; // null: top level
    // Negative or unparsable values leave the position alone. A failed parse gives 0, though,
    // which is the first position.
    int PendingIndex = -1;
    bool Hide = false;
    bool Expanded = true;
    // -1 when the stored height cannot be read, otherwise capped at kMaxStoredRowHeight.
    int Height = -1;
};

// Updates ended even when an exception passes.
class UpdateBlock {
public:
    // Every RestoreDisplayFromStorage call is bracketed by BeginUpdate and EndUpdate, including
    // the early return on a refused layout.
    explicit UpdateBlock(TVorqCxVerticalGrid& grid) : FGrid(grid) { FGrid.BeginUpdate(); }
    ~UpdateBlock() { FGrid.EndUpdate(); }
    UpdateBlock(const UpdateBlock&) = delete;
    UpdateBlock& operator=(const UpdateBlock&) = delete;

private:
    TVorqCxVerticalGrid& FGrid;
};

// Runs use on the layout's storage and section: the form's storage, else the
// default ini storage.
void WithDisplayStorage(const TVorqCxVerticalGrid& grid,
                        const std::function<void(TVorqStoragePrototyp&, const QString&)>& use)
{
    QString section;
    if (TVorqStoragePrototyp* storage = grid.GetDisplayStorage(section)) {
        use(*storage, section);
        return;
    }
    // Without a form storage, a local ini storage is used for this one call, with the section
    // already chosen.
    TVorqIniStorage storage;
    use(storage, section);
}

} // namespace

// A blank pre-key falls back to the grid's Name: a grid named "Props" writes "Props-ValueWidth".
QString TVorqCxVerticalGrid::LayoutPrefix(const QString& preKey) const
{
    return IsBlank(preKey) ? Name() : preKey;
}

TVorqStoragePrototyp* TVorqCxVerticalGrid::GetDisplayStorage(QString& section) const
{
    // IniSaveSection wins when set. Otherwise the form gives the section: a TVorqForm gives its
    // storage and storage section, and any other window gets its class name, with LayoutFormHook
    // asked for a storage.
    section = IniSaveSection;
    TVorqStoragePrototyp* storage = nullptr;
    QWidget* form = window();
    if (form && form != this) {
        QString candidate = BareClassName(form);
        if (auto* vorqForm = qobject_cast<TVorqForm*>(form)) {
            storage = vorqForm->FormStorage()->Storage();
            candidate = vorqForm->GetStorageIniSection();
        } else if (LayoutFormHook) {
            storage = LayoutFormHook(form, candidate);
        }
        if (section.isEmpty())
            section = candidate;
    }
    // With no section from either side, "_Error_TVorqCxVerticalGrid" is used, so reads and writes
    // still have a section.
    if (section.isEmpty())
        section = QStringLiteral("_Error_") + QStringLiteral("TVorqCxVerticalGrid");
    return storage;
}

void TVorqCxVerticalGrid::SaveDisplay()
{
    WithDisplayStorage(*this, [this](TVorqStoragePrototyp& storage, const QString& section) {
        SaveDisplayToStorage(storage, section, IniSavePreKey);
    });
}

void TVorqCxVerticalGrid::RestoreDisplay()
{
    // Only the first call takes a snapshot of the present layout into memory, before anything
    // stored is applied. RestoreDefaultDisplay returns to that snapshot.
    if (!FMemStorage) {
        FMemStorage = std::make_unique<TVorqMemStorage>();
        SaveDisplayToStorage(*FMemStorage, QStringLiteral("TVorqCxVerticalGrid"), QString());
    }
    WithDisplayStorage(*this, [this](TVorqStoragePrototyp& storage, const QString& section) {
        RestoreDisplayFromStorage(storage, section, IniSavePreKey);
    });
}

void TVorqCxVerticalGrid::RestoreDefaultDisplay()
{
    // Before any RestoreDisplay call there is no snapshot, and this does nothing.
    if (FMemStorage)
        RestoreDisplayFromStorage(*FMemStorage, QStringLiteral("TVorqCxVerticalGrid"), QString());
}

void TVorqCxVerticalGrid::SaveDisplayToStorage(TVorqStoragePrototyp& storage, const QString& section,
                                               const QString& preKey) const
{
    const QString prefix = LayoutPrefix(preKey);
    storage.WriteInteger(section, prefix + QStringLiteral("-RowHeaderWidth"), RowHeaderWidth());
    storage.WriteInteger(section, prefix + QStringLiteral("-ValueWidth"), ValueWidth());
    for (TcxCustomRow* row : Rows()) {
        // Example: row "Price" under "Costs" at index 2, visible, collapsed, height 18 is written
        // under key "Props-Price" as "Costs,2,1,0,18". A top-level row has an empty first part.
        const QStringList parts{row->Parent() ? row->Parent()->Name : QString(), QString::number(row->Index()),
                                row->Visible() ? QStringLiteral("1") : QStringLiteral("0"),
                                row->Expanded() ? QStringLiteral("1") : QStringLiteral("0"),
                                QString::number(row->Height())};
        storage.WriteString(section, prefix + QStringLiteral("-") + row->Name, JoinStrings(parts, QStringLiteral(",")));
    }
}

void TVorqCxVerticalGrid::RestoreDisplayFromStorage(TVorqStoragePrototyp& storage, const QString& section,
                                                    const QString& preKey)
{
    const QString prefix = LayoutPrefix(preKey);
    const UpdateBlock update(*this);

    // Missing keys read back as the present widths, so they leave the widths unchanged.
    const int headerWidth = storage.ReadInteger(section, prefix + QStringLiteral("-RowHeaderWidth"), RowHeaderWidth());
    const int valueWidth = storage.ReadInteger(section, prefix + QStringLiteral("-ValueWidth"), ValueWidth());

    // Read every row's value first; nothing changes until the whole layout is known.
    const std::vector<TcxCustomRow*> rows = Rows();
    std::vector<RowPlan> plans(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        RowPlan& plan = plans[i];
        plan.Row = rows[i];
        QStringList parts;
        SplitString(storage.ReadString(section, prefix + QStringLiteral("-") + rows[i]->Name, QString()), parts,
                    QStringLiteral(","));
        if (parts.size() < 5)
            continue;
        plan.Applied = true;
        // A blank parent name asks for the top level. A name RowByName does not find leaves
        // ParentChange false.
        if (IsBlank(parts[0])) {
            plan.ParentChange = true;
            plan.Parent = nullptr;
        } else if (TcxCustomRow* parent = RowByName(parts[0])) {
            plan.ParentChange = true;
            plan.Parent = parent;
        }
        // A negative index keeps the row's present position.
        plan.PendingIndex = ParseInt(parts[1], 0);
        // Only "0" hides a row or collapses it; any other text counts as 1.
        plan.Hide = parts[2] == QLatin1String("0");
        plan.Expanded = parts[3] != QLatin1String("0");
        plan.Height = std::min(ParseInt(parts[4], -1), kMaxStoredRowHeight);
    }

    // A layout whose parents form a cycle is refused whole.
    std::map<const TcxCustomRow*, const TcxCustomRow*> finalParent;
    for (const RowPlan& plan : plans)
        finalParent[plan.Row] = plan.ParentChange ? plan.Parent : plan.Row->Parent();
    for (const RowPlan& plan : plans) {
        std::set<const TcxCustomRow*> seen{plan.Row};
        // Walks up from each row through the final parents. Example: A stored under B and B under
        // A gives seen {A}, then B, then A again, and the whole layout is refused.
        for (const TcxCustomRow* p = finalParent[plan.Row]; p; p = finalParent[p])
            if (!seen.insert(p).second) {
                qCWarning(lcVorqGrid) << "stored row layout refused: its parents form a cycle, section" << section;
                return;
            }
    }

    // The widths are set only after the cycle check, so a refused layout changes nothing at all.
    SetRowHeaderWidth(std::clamp(headerWidth, kMinRowHeaderWidth, kMaxStoredColumnWidth));
    SetValueWidth(std::clamp(valueWidth, kMinValueWidth, kMaxStoredColumnWidth));

    // Parents: the rows that move go to the top level first, so that no
    // intermediate step puts a row under its own descendant.
    for (const RowPlan& plan : plans)
        if (plan.ParentChange && plan.Row->Parent() != plan.Parent)
            SetRowParent(plan.Row, nullptr);
    for (const RowPlan& plan : plans)
        if (plan.ParentChange && plan.Row->Parent() != plan.Parent)
            SetRowParent(plan.Row, plan.Parent);

    for (const RowPlan& plan : plans) {
        if (!plan.Applied)
            continue;
        TcxCustomRow* row = plan.Row;
        if (plan.Hide)
            row->SetVisible(false);
        else
            row->SetVisible(row->Visible() || row->Options.ShowInCustomizationForm);
        row->SetExpanded(plan.Expanded);
        row->SetHeight(plan.Height);
    }

    // Positions: per parent, every row with a stored index takes it (the
    // lowest free position from there on when two ask for one), the others
    // fill the positions left in their present order.
    std::map<TcxCustomRow*, std::vector<const RowPlan*>> byParent;
    for (const RowPlan& plan : plans)
        if (plan.Applied && plan.PendingIndex >= 0)
            byParent[plan.Row->FParent].push_back(&plan);
    for (auto& [parent, pending] : byParent) {
        auto& children = parent->FChildren;
        const int n = int(children.size());
        std::stable_sort(pending.begin(), pending.end(),
                         [](const RowPlan* a, const RowPlan* b) { return a->PendingIndex < b->PendingIndex; });
        std::vector<TcxCustomRow*> order(std::size_t(n), nullptr);
        std::set<const TcxCustomRow*> placed;
        for (const RowPlan* plan : pending) {
            // Indices past the end are taken as the last position. If that slot and all slots
            // after it are taken, the search goes backwards instead.
            int target = std::min(plan->PendingIndex, n - 1);
            int slot = target;
            // Example with 4 children and stored indices 1, 1 and 9: the first goes to slot 1, the
            // second to slot 2, and 9 becomes 3. The remaining child then fills slot 0.
            while (slot < n && order[std::size_t(slot)])
                ++slot;
            if (slot == n) {
                slot = target;
                while (slot >= 0 && order[std::size_t(slot)])
                    --slot;
            }
            order[std::size_t(slot)] = plan->Row;
            placed.insert(plan->Row);
        }
        std::size_t next = 0;
        for (const auto& child : children) {
            if (placed.count(child.get()))
                continue;
            // Unplaced children fill the free slots left to right, in their present order.
            while (order[next])
                ++next;
            order[next] = child.get();
        }
        // The children are owned through unique_ptr, so the new order is built by moving each
        // owner out of the old vector and the rows themselves stay where they are.
        std::vector<std::unique_ptr<TcxCustomRow>> reordered;
        reordered.reserve(children.size());
        for (TcxCustomRow* row : order) {
            auto it = std::find_if(children.begin(), children.end(),
                                   [row](const std::unique_ptr<TcxCustomRow>& c) { return c.get() == row; });
            reordered.push_back(std::move(*it));
        }
        children = std::move(reordered);
    }
}

} // namespace vorq
