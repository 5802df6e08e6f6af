#pragma once
// The data source that links controls to a data set, and a table model that
// shows chosen fields of the data set behind a data source. Both let go of
// what they point at when it is destroyed.

#include "variant.h"
#include "vorq_log_once.h"
#include "vorq_mem_data.h"

#include <QAbstractTableModel>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

namespace vorq {

class TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(QObject* parent = nullptr);
    ~TDataSource() override;

    // Null when none was set or the data set was destroyed.
    TVorqCustomDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TVorqCustomDataSet* dataSet);

signals:
    // The data set changed its records or its state.
    void DataChanged();
    // Another data set (or none) stands behind the source.
    void DataSetReplaced();

private:
    void Disconnect();

    QPointer<TVorqCustomDataSet> FDataSet;
    QList<QMetaObject::Connection> FConnections;
};

// One shown column: the field it shows and its header.
struct TVorqDataColumn {
    QString FieldName;
    QString Caption;
};

class TVorqDataSetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TVorqDataSetTableModel(QObject* parent = nullptr);

    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* source);
    const QList<TVorqDataColumn>& Columns() const { return FColumns; }
    void SetColumns(const QList<TVorqDataColumn>& columns);

    // A record's value in the named field; Null without data or field.
    Variant FieldValue(int record, const QString& fieldName) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    TVorqCustomDataSet* OpenDataSet() const;
    void Reset();

    QPointer<TDataSource> FDataSource;
    QList<TVorqDataColumn> FColumns;
    QList<QMetaObject::Connection> FConnections;
    mutable TVorqLoggedOnce FLoggedValues;
};

} // namespace vorq
