/*
 * Holds the rules for a document and its lines: numbering and reordering, locking, the limit on
 * VAT rates and the removal of empty lines. Most are plain functions of the values passed in, so
 * they need no open dataset; dropEmptyLines alone walks one and deletes from it, leaving each
 * decision to isEmptyLine.
 */
#include "documents/documentrules.h"

#include "core/schema/documentdeletionrule.h"
#include "platform/data/dataset.h"
#include "platform/i18n/translate.h"
#include "platform/richtext/rtfreader.h"

#include <QLocale>

#include <algorithm>

namespace qv::documents {

namespace {

int indexOfKey(const QList<TRowInfo> &rows, const QVariant &key)
{
    for (int i = 0; i < rows.size(); ++i)
        if (rows.at(i).key == key)
            return i;
    return -1;
}

} // namespace

double nextPosition(const QList<double> &positions)
{
    if (positions.isEmpty())
        return 1;
    return *std::max_element(positions.cbegin(), positions.cend()) + 1;
}

QList<TRowInfo> dropLine(QList<TRowInfo> rows, const QVariant &dragged, const QVariant &target)
{
    const int from = indexOfKey(rows, dragged);
    const int to = indexOfKey(rows, target);
    if (from < 0 || to < 0 || from == to)
        return rows;
    const double s = rows.at(from).position;
    const double t = rows.at(to).position;
    // Only positions change, not the order of the list. With positions 1, 2, 3, 4, dropping the
    // line at 4 on the one at 2 turns 2 into 3 and 3 into 4, and the dragged line takes 2.
    // Dropping the line at 1 on the one at 3 turns 2 into 1 and 3 into 2, and the dragged line
    // takes 3.
    for (TRowInfo &row : rows) {
        if (t < s && row.position >= t && row.position < s)
            row.position += 1;
        else if (t > s && row.position > s && row.position <= t)
            row.position -= 1;
    }
    rows[from].position = t;
    return rows;
}

bool documentLocked(const QString &table, const QString &key, bool traspasado, const QVariant &pagadoBloquea,
                    bool registered)
{
    const QString t = table.toUpper();
    bool lock = false;
    // Any other table starts unlocked, and only a register record can lock it.
    if (t == QLatin1String("INGRESOS") || t == QLatin1String("TPV"))
        lock = !isDraftKey(key);
    else if (t == QLatin1String("PRESUPUESTOS") || t == QLatin1String("PEDIDOS") || t == QLatin1String("ALBARANES"))
        lock = traspasado;
    // The setting is consulted only for a document that is already locked: false opens it, true
    // keeps it locked. It can't lock a draft or a document not yet transferred.
    if (lock && pagadoBloquea.isValid() && !pagadoBloquea.isNull())
        lock = pagadoBloquea.toBool();
    // The register chain cannot be edited away: a registered document stays as it was issued.
    return lock || registered;
}

QString lockedDeletionRefusal(const QString &table, const QString &key, bool registered)
{
    const QString t = table.toUpper();
    // The database words its own refusal of the same deletes with these texts.
    if (registered)
        return qv::i18n::tr(qv::schema::DocumentDeletionRule::registeredRefusal()).arg(key);
    if (t == QLatin1String("INGRESOS"))
        return qv::i18n::tr(qv::schema::DocumentDeletionRule::issuedInvoiceRefusal()).arg(key);
    if (t == QLatin1String("TPV"))
        return qv::i18n::tr("El ticket %1 está expedido y no se puede eliminar: su número quedaría sin ticket.").arg(key);
    if (t == QLatin1String("PRESUPUESTOS"))
        return qv::i18n::tr("El presupuesto %1 ya se ha traspasado a una factura y no se puede eliminar.").arg(key);
    return qv::i18n::tr("El documento %1 ya se ha traspasado y no se puede eliminar.").arg(key);
}

QString vatRatesRefusal(const QList<double> &rates)
{
    QList<double> distinct;
    for (double rate : rates)
        if (!distinct.contains(rate))
            distinct << rate;
    // Rates of 21, 10 and 4 fit; a line at 0 makes four and the document is refused. Repeated
    // rates count once.
    if (distinct.size() <= 3)
        return {};
    QStringList shown;
    for (double rate : distinct)
        shown << QLocale().toString(rate) + QStringLiteral(" %");
    return qv::i18n::tr("Un documento admite como máximo tres tipos de IVA distintos (el 0 % cuenta como uno) y éste "
                        "tiene %1: %2. Reparta las líneas en otro documento.")
        .arg(distinct.size())
        .arg(shown.join(QStringLiteral(", ")));
}

bool isEmptyLine(const QStringList &fields, const QVariantList &values, const QString &headerKey)
{
    // These fields are skipped by name, whatever value they hold, so they never make a line count
    // as filled.
    const QStringList startValues = {headerKey, headerKey + QStringLiteral("_DATOS"), QStringLiteral("Posicion"),
                                     QStringLiteral("Cantidad"), QStringLiteral("IVA")};
    for (int i = 0; i < fields.size() && i < values.size(); ++i) {
        if (startValues.contains(fields.at(i), Qt::CaseInsensitive))
            continue;
        const QVariant &value = values.at(i);
        if (value.isNull() || !value.isValid())
            continue;
        switch (value.typeId()) {
        case QMetaType::QString:
        case QMetaType::QByteArray: {
            const QString text = value.toString();
            // An RTF text carries markup even when nothing was typed, so it is reduced to its
            // plain text before the test.
            if (!(qv::richtext::isRtf(text) ? qv::richtext::plainTextFromRtf(text) : text).trimmed().isEmpty())
                return false;
            break;
        }
        case QMetaType::Bool:
            if (value.toBool())
                return false;
            break;
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            if (value.toDouble() != 0)
                return false;
            break;
        // A value of any other type, such as a date, counts as content, so a line is kept when in
        // doubt.
        default:
            return false;
        }
    }
    return true;
}

int dropEmptyLines(qv::data::DataSet &lines, const QString &headerKey)
{
    if (!lines.isActive())
        return 0;
    lines.checkBrowseMode();
    const QStringList fields = lines.fieldNames();
    int dropped = 0;
    lines.first();
    while (!lines.eof()) {
        QVariantList values;
        for (const QString &field : fields)
            values << lines.value(field);
        if (isEmptyLine(fields, values, headerKey)) {
            // No next() after a delete: the loop relies on the cursor standing on the record that
            // followed, and one more step would leave that one unchecked.
            lines.deleteRecord();
            ++dropped;
        } else {
            lines.next();
        }
    }
    lines.first();
    return dropped;
}

} // namespace qv::documents
