#include "core/services/documentnumbers.h"

#include "core/services/identifiers.h"
#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/dialect.h"
#include "platform/data/fieldtype.h"
#include "platform/i18n/translate.h"

#include <QRandomGenerator>

namespace {

// Names that reach SQL must be plain identifiers of an existing table and column.
std::pair<QString, QString> checkedTableField(qv::data::Connection &db, const QString &table, const QString &field)
{
    using qv::data::Dialect;
    const QString t = Dialect::checkedIdentifier(table);
    const QString f = Dialect::checkedIdentifier(field);
    if (!db.dialect().hasTable(db, t))
        throw qv::data::DatabaseError(qv::i18n::tr("La tabla %1 no existe.").arg(t));
    for (const auto &column : db.dialect().columns(db, t))
        if (column.name.compare(f, Qt::CaseInsensitive) == 0)
            return {t, f};
    throw qv::data::DatabaseError(qv::i18n::tr("El campo %1 no existe en la tabla %2.").arg(f, t));
}

QString twoDigitYear(const QDateTime &date)
{
    return QString::number(date.date().year()).mid(2);
}

QString newDraftNumber(qv::data::Connection &db, const QString &table, const QString &field, const QString &sSerie,
                       const QDateTime &date)
{
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = :k").arg(table, field);
    // The code is taken from the time: two drafts of the same millisecond share its four letters
    // and differ only in the fifth; every candidate is checked against the table.
    for (int shift = 0; shift < 20; ++shift) {
        const QString stem = sSerie + QLatin1Char('-') + DraftCodeStem(4, date.addMSecs(shift));
        const int start = int(QRandomGenerator::global()->bounded(26));
        for (int i = 0; i < 26; ++i) {
            const QString candidate = stem + QChar(QLatin1Char('a').unicode() + (start + i) % 26);
            if (db.selectValue(sql, QVariantMap{{QStringLiteral("k"), candidate}}).toLongLong() == 0)
                return candidate;
        }
    }
    throw qv::data::DatabaseError(qv::i18n::tr("No se encontró un número de borrador libre."));
}

} // namespace

QString EscapeLike(const QString &text)
{
    QString out;
    for (QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

QDateTime GetServerDateTime(qv::data::Connection &db)
{
    return db.serverNow();
}

QDateTime GetServerDate(qv::data::Connection &db)
{
    return QDateTime(db.serverNow().date(), QTime(0, 0));
}

QString qGetNextDataBaseId(qv::data::Connection &db, const QString &sTable, const QString &sField,
                           const QString &sContains)
{
    const auto [table, field] = checkedTableField(db, sTable, sField);
    const QString like = db.dialect().likeOperator();
    // Integer identity keys too (PostgreSQL has no LENGTH or LIKE of an integer).
    const QString text = QStringLiteral("CAST(%1 AS %2)").arg(field, db.dialect().typeName(qv::data::FieldType::Memo));
    const QString filter = sContains.isEmpty() ? QString() : QStringLiteral(" AND %1 %2 :p").arg(text, like);
    const QString sql = QStringLiteral("SELECT MAX(%1) AS Numero FROM %2 WHERE %1 IS NOT NULL%3 AND LENGTH(%4) = "
                                       "(SELECT MAX(LENGTH(%4)) FROM %2 WHERE %1 IS NOT NULL%3)")
                            .arg(field, table, filter, text);
    QVariantMap values;
    if (!sContains.isEmpty())
        values.insert(QStringLiteral("p"), sContains);
    return IncrementId(db.selectValue(sql, values).toString());
}

QString GetInvoicingID(qv::data::Connection &db, const QString &sTabla, const QString &sClave, const QString &sSerie,
                       const QDateTime &dDate)
{
    const QDateTime date = dDate.isValid() ? dDate : QDateTime::currentDateTime();
    const auto [table, field] = checkedTableField(db, sTabla, sClave);
    if (IsDraftSeries(sSerie))
        return newDraftNumber(db, table, field, sSerie, date);

    const QString prefix = twoDigitYear(date) + sSerie;
    // Inside the transaction that writes the number, the series is held until the commit: another
    // installation numbering in it waits, then sees this number.
    if (db.inTransaction())
        db.dialect().holdUntilTransactionEnds(db, table.toUpper() + QLatin1Char('|') + prefix);
    // Only numbers whose counter follows the series directly: series "A" must not take "31AB00001".
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %1 %3 :p ESCAPE '\\' AND SUBSTR(%1, %4, 1) "
                                       "BETWEEN '0' AND '9' ORDER BY LENGTH(%1) DESC, %1 DESC")
                            .arg(field, table, db.dialect().likeOperator())
                            .arg(prefix.size() + 1)
                        + db.dialect().limitClause(1);
    const QString greatest = db.selectValue(sql, QVariantMap{{QStringLiteral("p"), QString(EscapeLike(prefix) + QLatin1Char('%'))}}).toString();
    if (greatest.isEmpty())
        return prefix + QStringLiteral("00001");
    // The counter is counted up on its own, so a full counter grows ("31A99999" → "31A100000")
    // instead of carrying into the year and wrapping to a number that exists.
    const QString next = IncrementId(greatest.mid(prefix.size()));
    return next.isEmpty() ? prefix + QStringLiteral("00001") : prefix + next;
}
