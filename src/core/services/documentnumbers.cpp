#include "core/services/documentnumbers.h"

#include "core/services/documentseries.h"
#include "core/services/identifiers.h"
#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/dialect.h"
#include "platform/data/fieldtype.h"
#include "platform/i18n/translate.h"

#include <QRandomGenerator>

#include <algorithm>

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

// A counter longer than this is no counter a person can use; numbering stops there.
constexpr int kMaxCounter = 18;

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

SeriesNumbering::SeriesNumbering(qv::data::Connection &db, const QString &table, const QString &field,
                                 const QString &serie, const QDate &date)
    : m_db(db)
{
    std::tie(m_table, m_field) = checkedTableField(db, table, field);
    m_prefix = QString::number(date.year()).mid(2) + serie;
    QStringList lines;
    if (db.dialect().hasTable(db, QStringLiteral("CONFIGURACION")))
        lines = qv::documents::seriesLines(db.selectValue(QStringLiteral("SELECT Series FROM CONFIGURACION")).toString());
    for (const QString &other : qv::documents::seriesTexts(lines, qv::documents::keyPrefixes(m_table))) {
        if (other.size() > serie.size() && other.startsWith(serie) && AllDigits(QStringView(other).mid(serie.size())))
            m_longer << other.mid(serie.size());
        if (other.size() < serie.size() && serie.startsWith(other) && AllDigits(QStringView(serie).mid(other.size())))
            m_extendsShorter = true;
    }
}

void SeriesNumbering::hold() const
{
    // Inside the transaction that writes the number, the series is held until the commit: another
    // installation numbering in it waits, then sees this number.
    if (m_db.inTransaction())
        m_db.dialect().holdUntilTransactionEnds(m_db, m_table.toUpper() + QLatin1Char('|') + m_prefix);
}

QString SeriesNumbering::next() const
{
    // The series' own numbers: exactly the prefix (case included), then digits only; without the
    // numbers of a longer series ("31A100001" is "A1"'s) and, for a series that continues a
    // shorter one, without the short counters that series reads as its own.
    const qv::data::Dialect &d = m_db.dialect();
    const int n = int(m_prefix.size());
    QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE SUBSTR(%1, 1, %3) = :p AND LENGTH(%1) > %3 AND %4")
                      .arg(m_field, m_table)
                      .arg(n)
                      .arg(d.digitsOnly(QStringLiteral("SUBSTR(%1, %2)").arg(m_field).arg(n + 1)));
    QVariantMap values{{QStringLiteral("p"), m_prefix}};
    if (m_extendsShorter)
        sql += QStringLiteral(" AND LENGTH(%1) >= %2").arg(m_field).arg(n + qv::documents::kCounterWidth);
    for (qsizetype i = 0; i < m_longer.size(); ++i) {
        const QString longer = m_prefix + m_longer.at(i);
        sql += QStringLiteral(" AND NOT (SUBSTR(%1, 1, %2) = :l%3 AND LENGTH(%1) >= %4)")
                   .arg(m_field)
                   .arg(longer.size())
                   .arg(i)
                   .arg(longer.size() + qv::documents::kCounterWidth);
        values.insert(QStringLiteral("l%1").arg(i), longer);
    }
    sql += QStringLiteral(" ORDER BY LENGTH(%1) DESC, %1 DESC").arg(m_field) + d.limitClause(1);
    const QString greatest = m_db.selectValue(sql, values).toString();
    return greatest.isEmpty() ? m_prefix + QStringLiteral("00001") : after(greatest);
}

QString SeriesNumbering::after(const QString &number) const
{
    // The counter is counted up on its own, so a full counter grows ("31A99999" → "31A100000")
    // instead of carrying into the year. A form that is a longer series' number is passed over
    // whole ("A" with "A1": 31A199999 is followed by 31A200000), so no two series share a number.
    const QString counter = number.mid(m_prefix.size());
    QString next = IncrementDigits(counter, int(counter.size()));
    for (bool moved = true; moved;) {
        moved = false;
        for (const QString &digits : m_longer) {
            if (next.startsWith(digits) && next.size() - digits.size() >= qv::documents::kCounterWidth) {
                const int rest = int(next.size() - digits.size());
                next = IncrementDigits(digits, int(digits.size())) + QString(rest, QLatin1Char('0'));
                moved = true;
            }
        }
        if (next.isEmpty() || next.size() > kMaxCounter)
            throw qv::data::DatabaseError(qv::i18n::tr("La serie %1 no tiene más números libres.").arg(m_prefix));
    }
    return m_prefix + next;
}

QString GetInvoicingID(qv::data::Connection &db, const QString &sTabla, const QString &sClave, const QString &sSerie,
                       const QDateTime &dDate)
{
    const QDateTime date = dDate.isValid() ? dDate : QDateTime::currentDateTime();
    if (IsDraftSeries(sSerie)) {
        const auto [table, field] = checkedTableField(db, sTabla, sClave);
        return newDraftNumber(db, table, field, sSerie, date);
    }
    const SeriesNumbering numbering(db, sTabla, sClave, sSerie, date.date());
    numbering.hold();
    return numbering.next();
}
