/*
 * Relays between one dataset and the controls bound to it: linking registers the source with the
 * dataset, and the destructor withdraws it.
 */
#include "platform/data/datasource.h"

namespace qv::data {

DataSource::DataSource(QObject *parent)
    : QObject(parent)
{
}

DataSource::~DataSource()
{
    if (m_dataSet)
        m_dataSet->detachDataSource(this);
}

void DataSource::setDataSet(DataSet *dataSet)
{
    if (dataSet == m_dataSet)
        return;
    if (m_dataSet)
        m_dataSet->detachDataSource(this);
    m_dataSet = dataSet;
    if (m_dataSet)
        m_dataSet->attachDataSource(this);
    // Emitted for a null dataset too, so controls learn that their data is gone.
    if (m_enabled) {
        emit stateChange();
        emit dataChange(nullptr);
    }
}

DataSetState DataSource::state() const
{
    return m_dataSet ? m_dataSet->state() : DataSetState::Inactive;
}

void DataSource::edit()
{
    if (m_autoEdit && m_dataSet && m_dataSet->state() == DataSetState::Browse)
        m_dataSet->edit();
}

void DataSource::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    // Changes made while disabled were not announced, so controls are told to read state and data
    // again.
    if (m_enabled) {
        emit stateChange();
        emit dataChange(nullptr);
    }
}

} // namespace qv::data
