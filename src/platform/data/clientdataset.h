#pragma once

#include "platform/data/datasetlayout.h"
#include "platform/data/datasetprovider.h"
#include "platform/data/resolver.h"

#include <QPointer>
#include <QVariantMap>

namespace qv::data {

// Records held in memory with a change log: filled through a provider from a query (with a
// nested dataset field for every detail query), from an XML data packet, from another dataset
// or from field definitions. applyUpdates() writes the changes back through the provider in one
// transaction; a failure leaves the database unchanged and the change log as it was.
class ClientDataSet : public DataSet
{
    Q_OBJECT
public:
    explicit ClientDataSet(QObject *parent = nullptr);
    ~ClientDataSet() override;

    DataSetProvider *provider() const { return m_provider; }
    void setProvider(DataSetProvider *provider) { m_provider = provider; }

    // Writes the change log through the provider and merges it; throws DatabaseError.
    void applyUpdates();
    // Reads the rows again from the provider; refused while changes are pending. Without a
    // provider the rows are the data itself: they stay.
    void refresh() override;

    // The XML data packet (DATAPACKET with METADATA and ROWDATA, RowState on changed rows).
    QString xmlData() const;
    // Loads a packet: structure, rows, change log and parameters; the dataset ends up open.
    void setXmlData(const QString &xml);
    // Packet parameters (METADATA/PARAMS), e.g. "OldKeyValue" of the audit copies.
    QVariantMap packetParams() const { return m_params; }
    void setPacketParam(const QString &name, const QVariant &value) { m_params.insert(name, value); }

    // Structure from definitions; createDataSet() opens it empty.
    void clearFieldDefs();
    void addFieldDef(const FieldDef &def);
    void createDataSet();
    void emptyDataSet();

    // Copies structure and all rows (nested details included) of another dataset; the copy has
    // no change log.
    void copyFrom(const DataSet &source);

    // The nested dataset of a DataSet field, by the field's name.
    ClientDataSet *nestedDataSet(const QString &fieldName) const;

    // Replaces structure and rows (a packet, a copy); the dataset ends up open.
    void load(const DataSetLayout &layout, std::shared_ptr<RowSet> rows);
    DataSetLayout layout() const;
    const UpdateTarget &updateTarget() const { return m_target; }

protected:
    void doOpen() override;
    void doClose() override;
    bool logsChanges() const override { return m_logChanges; }
    void setLogChanges(bool on) { m_logChanges = on; }

private:
    void define(const DataSetLayout &layout);
    bool hasLayout(const DataSetLayout &layout) const;
    void buildTarget(const DataSetLayout &layout);

    QPointer<DataSetProvider> m_provider;
    QVariantMap m_params;
    QList<FieldDef> m_fieldDefs;
    UpdateTarget m_target;
    QString m_table;
    QStringList m_linkFields;
    std::shared_ptr<RowSet> m_pending;
    bool m_logChanges = true;
    std::vector<std::unique_ptr<ClientDataSet>> m_nested;
    friend class MemTable;
};

} // namespace qv::data
