/*
 * Carries a data set's signals through a data source to a Qt table model. TDataSource forwards the
 * data set's record and state changes as DataChanged, and reports a new or vanished data set as
 * DataSetReplaced. The model resets on both signals, so views re-read every row. Both classes keep
 * their connection handles so they can drop them when the target is replaced, and both watch
 * destroyed on what they point at, whose QPointer then reads null. Rows come from the data set
 * only while it is open.
 */
#include "vorq_data_source.h"

#include "vorq_data_log_p.h"
#include "vorq_error.h"

namespace vorq {

TDataSource::TDataSource(QObject* parent) : QObject(parent) {}

TDataSource::~TDataSource()
{
    Disconnect();
}

void TDataSource::Disconnect()
{
    for (const QMetaObject::Connection& c : FConnections)
        disconnect(c);
    FConnections.clear();
}

void TDataSource::SetDataSet(TVorqCustomDataSet* dataSet)
{
    // Setting the same data set again returns before DataSetReplaced, so listeners are not reset
    // for nothing.
    if (FDataSet == dataSet)
        return;
    Disconnect();
    FDataSet = dataSet;
    if (dataSet) {
        FConnections << connect(dataSet, &TVorqCustomDataSet::DataSetChanged, this, &TDataSource::DataChanged)
                     << connect(dataSet, &TVorqCustomDataSet::StateChanged, this, &TDataSource::DataChanged)
                     << connect(dataSet, &QObject::destroyed, this, [this] {
                            // The data set's connections end with it and the QPointer already
                            // reads null, so only the stale handles are dropped before listeners
                            // learn that no data set stands behind the source.
                            FConnections.clear();
                            emit DataSetReplaced();
                        });
    }
    // This is emitted for null too, so a model showing a cleared source empties itself.
    emit DataSetReplaced();
}

TVorqDataSetTableModel::TVorqDataSetTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void TVorqDataSetTableModel::SetDataSource(TDataSource* source)
{
    // Everything between begin and end counts as one reset, so views ask rowCount and columnCount
    // again for the new source.
    beginResetModel();
    for (const QMetaObject::Connection& c : FConnections)
        disconnect(c);
    FConnections.clear();
    FDataSource = source;
    if (source) {
        FConnections << connect(source, &TDataSource::DataChanged, this, &TVorqDataSetTableModel::Reset)
                     << connect(source, &TDataSource::DataSetReplaced, this, &TVorqDataSetTableModel::Reset)
                     << connect(source, &QObject::destroyed, this, [this] {
                            FConnections.clear();
                            // FDataSource is a QPointer and reads null by now, so Reset leaves the
                            // model with no rows.
                            Reset();
                        });
    }
    endResetModel();
}

void TVorqDataSetTableModel::SetColumns(const QList<TVorqDataColumn>& columns)
{
    beginResetModel();
    FColumns = columns;
    endResetModel();
}

void TVorqDataSetTableModel::Reset()
{
    // An empty reset pair changes nothing in the model, but views drop their cached rows and read
    // them anew from the data set.
    beginResetModel();
    endResetModel();
}

TVorqCustomDataSet* TVorqDataSetTableModel::OpenDataSet() const
{
    TVorqCustomDataSet* dataSet = FDataSource ? FDataSource->DataSet() : nullptr;
    // A closed data set counts as none, so a closed table shows zero rows instead of raising on
    // record access.
    return dataSet && dataSet->Active() ? dataSet : nullptr;
}

Variant TVorqDataSetTableModel::FieldValue(int record, const QString& fieldName) const
{
    TVorqCustomDataSet* dataSet = OpenDataSet();
    if (!dataSet)
        return Variant::Null();
    // The name is looked up through IndexOfField on each call; the tests expect Null for a name
    // the data set does not have.
    return dataSet->RecordValue(record, dataSet->IndexOfField(fieldName));
}

int TVorqDataSetTableModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    TVorqCustomDataSet* dataSet = OpenDataSet();
    return dataSet ? dataSet->RecordCount() : 0;
}

int TVorqDataSetTableModel::columnCount(const QModelIndex& parent) const
{
    // This is a flat table: items under a valid parent have no columns, just as rowCount gives
    // them no rows.
    return parent.isValid() ? 0 : int(FColumns.size());
}

QVariant TVorqDataSetTableModel::data(const QModelIndex& index, int role) const
{
    // Only the display and edit roles carry text; other roles and columns past the list are empty.
    if (!index.isValid() || index.column() >= FColumns.size() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    const Variant value = FieldValue(index.row(), FColumns[index.column()].FieldName);
    if (value.IsNullOrEmpty())
        return QVariant();
    // AsText can raise for a value with no text form; the cell is then shown empty rather than
    // letting the exception leave the view's call.
    try {
        return value.AsText();
    } catch (const EVorqError& e) {
        const QString& field = FColumns[index.column()].FieldName;
        // The key joins row, field and message with newlines. The warning is written only when
        // FLoggedValues.First returns true for that key, so repainting the same cell does not
        // repeat it.
        if (FLoggedValues.First(QStringLiteral("%1\n%2\n%3").arg(index.row()).arg(field, e.Message())))
            qCWarning(lcVorqData) << "field value shown empty:" << e.Message();
        return QVariant();
    }
}

QVariant TVorqDataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers, other roles and out-of-range sections fall back to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= FColumns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    return FColumns[section].Caption;
}

} // namespace vorq
