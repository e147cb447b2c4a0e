#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace qv::data {
class Connection;
}

// The next identifier of `sField` in `sTable`: the greatest among the longest existing values
// (restricted to those matching the LIKE pattern `sContains` when given), counted up with
// IncrementId. Empty when no row matches. Table and field must exist in the catalogue; any
// failure throws qv::data::DatabaseError.
QString qGetNextDataBaseId(qv::data::Connection &db, const QString &sTable, const QString &sField,
                           const QString &sContains = {});

// The next document number: two-digit year of `dDate` (invalid: now), series and counter; the
// first of a year and series is "00001", later ones keep the greatest's width and grow by a digit
// when it is full. Each series counts its own numbers only, told apart exactly (letter case
// included) from those of the other configured series (see SeriesNumbering). Inside a
// transaction the series is held until it ends. For a draft series ("Borr..."), the series, "-"
// and a five-letter draft code that no row of the table holds yet. Throws qv::data::DatabaseError.
QString GetInvoicingID(qv::data::Connection &db, const QString &sTabla, const QString &sClave, const QString &sSerie,
                       const QDateTime &dDate = {});

// The numbers of one series in one year of a table: the two-digit year and the series text
// ("31FA"), then a counter of digits. Which keys are the series' own follows
// qv::documents::seriesOfNumber over the series of the configuration (CONFIGURACION.Series,
// read when made), so series "A" never counts "A1"'s numbers, nor "A1" "A"'s, nor "a" "A"'s.
class SeriesNumbering
{
public:
    // Table and field must exist in the catalogue; throws qv::data::DatabaseError.
    SeriesNumbering(qv::data::Connection &db, const QString &table, const QString &field, const QString &serie,
                    const QDate &date);

    // Inside a transaction: waits while another installation numbers in the series, then holds
    // it until the transaction ends. Every read that decides a number comes after it.
    void hold() const;
    // The number after the greatest of the series in the table; the first of the year when none.
    QString next() const;
    // The number after `number`, one of the series: its counter counted up, past the forms that
    // are numbers of a longer series. Throws qv::data::DatabaseError when the series has no more.
    QString after(const QString &number) const;
    const QString &prefix() const { return m_prefix; }

private:
    qv::data::Connection &m_db;
    QString m_table;
    QString m_field;
    QString m_prefix;
    QStringList m_longer;   // digits that continue this series into a longer one ("1" for "A1" after "A")
    bool m_extendsShorter = false;   // the series is a shorter one's followed by digits ("A1" after "A")
};

// The database server's clock in Central European time, and its date at 00:00: the dates that
// the scheduled-invoice run and the quote transfer number with.
QDateTime GetServerDateTime(qv::data::Connection &db);
QDateTime GetServerDate(qv::data::Connection &db);

// `text` with the LIKE wildcards "%" and "_" and the escape "\" escaped, for "LIKE ... ESCAPE '\'".
QString EscapeLike(const QString &text);
