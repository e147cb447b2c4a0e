/*
 * Keeps records in memory and gives a dataset its structure and rows together, whichever source
 * they come from. load() defines the fields, parks the rows in m_pending and opens; doOpen() then
 * installs them, or fetches from the provider when none are parked. define() keeps matching fields
 * or rebuilds them, nested datasets included, and ends in buildTarget(), whose result
 * applyUpdates() hands to the provider with the rows.
 */
#include "platform/data/clientdataset.h"

#include "platform/data/databaseerror.h"
#include "platform/data/datasetprovider.h"
#include "platform/data/xmldatapacket.h"
#include "platform/i18n/translate.h"

namespace qv::data {

// Describes the fields as they stand now: flags set on a field after its definition override those
// in def(). Table and link fields stay empty at each level; ClientDataSet::layout() adds its own
// for the top one.
DataSetLayout layoutOf(const DataSet &dataSet)
{
    DataSetLayout layout;
    for (int i = 0; i < dataSet.fieldCount(); ++i) {
        const Field *f = dataSet.field(i);
        DataSetLayout::FieldLayout fl;
        fl.def = f->def();
        fl.def.autoIncrement = f->autoIncrement;
        fl.def.required = f->required;
        fl.readOnly = f->readOnly;
        fl.inKey = f->inKey;
        fl.displayLabel = f->displayLabel;
        if (f->dataType() == FieldType::DataSet && f->nestedDataSet())
            fl.nested = std::make_shared<DataSetLayout>(layoutOf(*f->nestedDataSet()));
        else if (f->dataType() == FieldType::DataSet)
            fl.nested = std::make_shared<DataSetLayout>();
        layout.fields << fl;
    }
    return layout;
}

// Copies values and nested details level by level into new rows, so edits to the copy leave the
// source alone. The deleted rows are not carried over.
std::shared_ptr<RowSet> copyRows(const RowSet &rows)
{
    auto copy = std::make_shared<RowSet>();
    copy->rows.reserve(rows.rows.size());
    for (const auto &row : rows.rows) {
        auto r = std::make_shared<Row>();
        r->values = row->values;
        for (const auto &detail : row->details)
            r->details.push_back(copyRows(*detail));
        copy->rows.push_back(std::move(r));
    }
    return copy;
}

ClientDataSet::ClientDataSet(QObject *parent)
    : DataSet(parent)
{
}

ClientDataSet::~ClientDataSet()
{
    // Nested datasets go first: they point at this dataset's fields.
    for (int i = 0; i < fieldCount(); ++i)
        field(i)->setNestedDataSet(nullptr);
    m_nested.clear();
}

// Compares number, order, name, type and size of the fields, and nested layouts in turn. Flags and
// labels do not count, so a difference there does not cause a rebuild.
bool ClientDataSet::hasLayout(const DataSetLayout &layout) const
{
    if (fieldCount() != layout.fields.size())
        return false;
    for (int i = 0; i < fieldCount(); ++i) {
        const Field *f = field(i);
        const auto &fl = layout.fields[i];
        if (f->fieldName() != fl.def.name || f->dataType() != fl.def.type || f->size() != fl.def.size)
            return false;
        if (f->dataType() == FieldType::DataSet) {
            const auto *nested = static_cast<const ClientDataSet *>(f->nestedDataSet());
            if (!nested || !fl.nested || !nested->hasLayout(*fl.nested))
                return false;
        }
    }
    return true;
}

void ClientDataSet::define(const DataSetLayout &layout)
{
    m_table = layout.table;
    m_linkFields = layout.linkFields;
    // The same field objects stay in use, so pointers to them remain valid. Flags are only ever
    // added: a field with inKey set keeps it even if the new layout says false.
    if (hasLayout(layout)) {
        int n = 0;
        for (const auto &fl : layout.fields) {
            Field *f = field(n++);
            f->autoIncrement = f->autoIncrement || fl.def.autoIncrement;
            f->inKey = f->inKey || fl.inKey;
            if (fl.nested)
                static_cast<ClientDataSet *>(f->nestedDataSet())->define(*fl.nested);
        }
        buildTarget(layout);
        return;
    }
    // Fields let go of their nested datasets before these are destroyed, and the fields themselves
    // go last because the nested datasets point at them.
    for (int i = 0; i < fieldCount(); ++i)
        field(i)->setNestedDataSet(nullptr);
    m_nested.clear();
    clearFields();
    for (const auto &fl : layout.fields) {
        Field &f = addField(fl.def);
        f.readOnly = fl.readOnly;
        f.inKey = fl.inKey || fl.def.primaryKey;
        f.required = fl.def.required;
        f.displayLabel = fl.displayLabel;
        if (fl.def.type != FieldType::DataSet)
            continue;
        auto nested = std::make_unique<ClientDataSet>(this);
        nested->setObjectName(fl.def.name);
        // Set before define(), which passes it on to the datasets nested further down.
        nested->m_logChanges = m_logChanges;
        nested->define(fl.nested ? *fl.nested : DataSetLayout());
        nested->makeNested(this, &f);
        f.setNestedDataSet(nested.get());
        m_nested.push_back(std::move(nested));
    }
    buildTarget(layout);
}

// Needs the nested datasets defined first, since it copies their targets. Each link pairs the
// detail's field index with the master's: a link field at index 2 in the detail and 0 in the
// master gives {2, 0}. A name missing on either side gives no link.
void ClientDataSet::buildTarget(const DataSetLayout &layout)
{
    m_target = UpdateTarget();
    m_target.table = layout.table;
    m_target.layout = this;
    for (int i = 0; i < fieldCount(); ++i) {
        const Field *f = field(i);
        if (f->dataType() != FieldType::DataSet)
            continue;
        auto *nested = static_cast<ClientDataSet *>(f->nestedDataSet());
        UpdateTarget detail = nested->m_target;
        detail.links.clear();
        for (const QString &name : nested->m_linkFields) {
            const Field *d = nested->findField(name);
            const Field *m = findField(name);
            if (d && m)
                detail.links.append({d->index(), m->index()});
        }
        m_target.details.push_back(std::move(detail));
    }
}

DataSetLayout ClientDataSet::layout() const
{
    DataSetLayout l = layoutOf(*this);
    l.table = m_table;
    l.linkFields = m_linkFields;
    return l;
}

ClientDataSet *ClientDataSet::nestedDataSet(const QString &fieldName) const
{
    const Field *f = findField(fieldName);
    return f ? static_cast<ClientDataSet *>(f->nestedDataSet()) : nullptr;
}

void ClientDataSet::load(const DataSetLayout &layout, std::shared_ptr<RowSet> rows)
{
    close();
    define(layout);
    m_pending = std::move(rows);
    open();
}

// Parked rows come before the provider, or load() on a dataset with a provider would be
// overwritten by a fetch. A nested dataset does nothing here, as its rows come from its master.
void ClientDataSet::doOpen()
{
    if (masterDataSet())
        return;
    if (m_pending) {
        setRows(std::move(m_pending));
        return;
    }
    if (m_provider) {
        auto [layout, rows] = m_provider->fetch();
        define(layout);
        setRows(std::move(rows));
        return;
    }
    if (fieldCount() == 0) {
        if (m_fieldDefs.isEmpty())
            throw DatabaseError(qv::i18n::tr("%1: el conjunto de datos no tiene campos.").arg(objectName()));
        // Goes through load(), which opens again; that inner call finds m_pending set and installs
        // the empty rows, so nothing is left to do here.
        createDataSet();
        return;
    }
    setRows(nullptr);
}

void ClientDataSet::doClose()
{
    setRows(nullptr);
}

// If the provider throws, the notification is skipped and the exception reaches the caller.
void ClientDataSet::applyUpdates()
{
    checkBrowseMode();
    if (!m_provider)
        throw DatabaseError(qv::i18n::tr("%1: el conjunto de datos no tiene proveedor.").arg(objectName()));
    m_provider->applyUpdates(m_target, rows());
    notifyDataSetChanged();
}

void ClientDataSet::refresh()
{
    checkBrowseMode();
    if (!m_provider || masterDataSet()) {
        notifyDataSetChanged();
        return;
    }
    // A new read would replace the rows, and the pending changes with them.
    if (changeCount() > 0)
        throw DatabaseError(qv::i18n::tr("%1: hay cambios sin guardar; guárdelos o descártelos antes de volver a leer los datos.")
                                .arg(objectName()));
    DataSet::refresh();
}

QString ClientDataSet::xmlData() const
{
    return writeDataPacket(*this, m_params);
}

void ClientDataSet::setXmlData(const QString &xml)
{
    // Parsed before anything is replaced, so a packet that cannot be read leaves the dataset and
    // its parameters as they were.
    DataPacket packet = readDataPacket(xml);
    m_params = packet.params;
    load(packet.layout, std::move(packet.rows));
}

void ClientDataSet::clearFieldDefs()
{
    m_fieldDefs.clear();
}

void ClientDataSet::addFieldDef(const FieldDef &def)
{
    m_fieldDefs << def;
}

void ClientDataSet::createDataSet()
{
    DataSetLayout layout;
    // Only the definition is filled in; define() takes the key flag from its primaryKey.
    for (const FieldDef &def : std::as_const(m_fieldDefs)) {
        DataSetLayout::FieldLayout fl;
        fl.def = def;
        layout.fields << fl;
    }
    // An empty RowSet, not a null one: with null, doOpen() would pass over m_pending and go on to
    // the provider.
    load(layout, std::make_shared<RowSet>());
}

// Clears the deleted rows too, so no deletions remain for applyUpdates(). The cursor is reset
// before the details are synchronised, as its old position no longer has a row.
void ClientDataSet::emptyDataSet()
{
    cancel();
    rows().rows.clear();
    rows().deleted.clear();
    resetCursor();
    syncDetails();
    notifyDataSetChanged();
}

void ClientDataSet::copyFrom(const DataSet &source)
{
    // Layout and rows are both taken before load() closes this dataset.
    DataSetLayout layout = layoutOf(source);
    load(layout, copyRows(source.rowSet()));
}

} // namespace qv::data
