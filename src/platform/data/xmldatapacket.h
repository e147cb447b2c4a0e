#pragma once

#include "platform/data/clientdataset.h"

#include <QVariantMap>

namespace qv::data {

// The XML data packet of a client dataset, the form audit copies and XML memo fields keep:
//   <?xml version="1.0" standalone="yes"?><DATAPACKET Version="2.0">
//   <METADATA><FIELDS><FIELD attrname=".." fieldtype=".." .../>...</FIELDS><PARAMS>..</PARAMS></METADATA>
//   <ROWDATA><ROW RowState=".." field="value" ...>..</ROW>...</ROWDATA></DATAPACKET>
// A nested dataset field is a FIELD of fieldtype "nested" with its own FIELDS, and in each ROW
// an element named after the field holding "ROW" + field name elements. RowState: 4 inserted,
// 1 the original values of the next row, 8 that row modified, 2 deleted; none unchanged.
struct DataPacket
{
    DataSetLayout layout;
    std::shared_ptr<RowSet> rows;
    QVariantMap params;
};

QString writeDataPacket(const DataSet &dataSet, const QVariantMap &params);
// Throws DatabaseError for text that is not a data packet.
DataPacket readDataPacket(const QString &xml);

} // namespace qv::data
