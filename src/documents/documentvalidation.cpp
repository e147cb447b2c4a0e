/*
 * Decides whether a document may be issued, through an installed validator or, without one, the
 * tax register's check. Either way the answer is a text that isWarning can classify.
 */
#include "documents/documentvalidation.h"

#include "core/datamodulemain.h"
#include "forms/base/formhelpers.h"
#include "platform/data/databaseerror.h"
#include "taxregister/taxregistererror.h"
#include "taxregister/tqverifactu.h"

namespace qv::documents {

namespace {
// A static inside a function is built on first use, so a validator can be installed at any moment
// of the start-up.
DocumentValidator &validator()
{
    static DocumentValidator installed;
    return installed;
}

QString registerCheck(qv::data::DataSet &header, qv::data::DataSet &lines)
{
    TQVeriFactu *register_ = qv::forms::dm().qVeriFactu.get();
    // A check that cannot run is an error: the document is not issued on a guess.
    try {
        // Without a register object, or with the register switched off, the empty text means
        // valid.
        if (!register_ || !register_->VeriFactuActivado())
            return QString();
        return register_->ValidarDocumento(header, lines);
    } catch (const qv::data::DatabaseError &e) {
        return e.message();
    } catch (const TaxRegisterError &e) {
        return e.message();
    }
}
} // namespace

void setDocumentValidator(DocumentValidator v)
{
    validator() = std::move(v);
}

QString ValidarDocumento(qv::data::DataSet &header, qv::data::DataSet &lines)
{
    return validator() ? validator()(header, lines) : registerCheck(header, lines);
}

bool isWarning(const QString &result)
{
    return result.startsWith(QLatin1String("Advertencia:"));
}

} // namespace qv::documents
