// The scheduled-invoice run of the data module: due templates become issued sales invoices.
#include "core/datamodulemain.h"

#include "core/services/documentcopy.h"
#include "core/services/documentnumbers.h"
#include "core/services/documentseries.h"
#include "core/services/identifiers.h"
#include "platform/data/clientdataset.h"
#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/query.h"
#include "platform/data/transaction.h"
#include "platform/ui/alertwindow.h"
#include "platform/ui/dialogs.h"
#include "taxregister/datasetdocumento.h"
#include "taxregister/taxregistererror.h"
#include "taxregister/tqverifactu.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSet>

#include <functional>
#include <map>
#include <set>
#include <tuple>

namespace {

constexpr qint64 kLeaseMs = 20 * 60 * 1000;
// The lease is renewed with the invoice being made once this long has passed since the last
// renewal: far inside its twenty minutes, so no other installation can have taken it.
constexpr qint64 kRenewEveryMs = 60 * 1000;
// The progress alert shows the invoice being made at most this often, and the window answers
// its user at least this often: a long run neither lays a window out per invoice nor looks hung.
constexpr qint64 kProgressEveryMs = 2000;
constexpr qint64 kEventsEveryMs = 100;

// Appends the rows of `source` (those `keep` keeps, when given) to `target`, which takes its
// structure from the first source.
void appendRows(qv::data::ClientDataSet &target, qv::data::DataSet &source,
                const std::function<bool(qv::data::DataSet &)> &keep = {})
{
    if (!target.isActive()) {
        target.copyFrom(source);
        if (!keep)
            return;
        target.emptyDataSet();
    }
    for (source.first(); !source.eof(); source.next()) {
        if (keep && !keep(source))
            continue;
        target.append();
        for (int i = 0; i < source.fieldCount() && i < target.fieldCount(); ++i) {
            target.field(i)->readOnly = false;
            target.field(i)->setValue(source.field(i)->value());
        }
        target.post();
    }
}

// The numbers of a run, each taken under its series' hold as the editor takes them: the first
// of each year and series is looked up; the next ones follow the last this run made, as long as
// no other installation has taken that number meanwhile (then it is looked up again). Same
// numbers as a look-up per invoice, without reading the table each time.
class RunNumbers
{
public:
    explicit RunNumbers(TDataModuleMain &dm) : m_dm(dm) {}

    QString next(const QString &series, const QDateTime &date)
    {
        m_current = nullptr;
        if (IsDraftSeries(series))
            return m_dm.GetInvoicingID(QStringLiteral("INGRESOS"), QStringLiteral("ID_INGRESOS"), series, date);
        const QString key = date.toString(QStringLiteral("yy")) + series;
        auto it = m_series.find(key);
        if (it == m_series.end())
            it = m_series.emplace(key, Series{SeriesNumbering(*m_dm.Connection, QStringLiteral("INGRESOS"),
                                                              QStringLiteral("ID_INGRESOS"), series, date.date()),
                                              QString()})
                     .first;
        m_current = &it->second;
        m_current->numbering.hold();
        if (!m_current->last.isEmpty()) {
            const QString candidate = m_current->numbering.after(m_current->last);
            if (!taken(candidate))
                return candidate;
        }
        return m_current->numbering.next();
    }

    // The number the last next() gave was written.
    void made(const QString &number)
    {
        if (m_current)
            m_current->last = number;
    }

private:
    struct Series
    {
        SeriesNumbering numbering;
        QString last;
    };

    bool taken(const QString &number)
    {
        return m_dm.Connection->selectValue(QStringLiteral("SELECT COUNT(*) FROM INGRESOS WHERE ID_INGRESOS = :n"),
                                            {{QStringLiteral("n"), number}})
                   .toInt()
               > 0;
    }

    TDataModuleMain &m_dm;
    std::map<QString, Series> m_series;
    Series *m_current = nullptr;
};

// The lines of the invoices a run made, in the order it wrote them: read once when it ends
// instead of after each invoice. Lines other installations wrote meanwhile are left out.
void appendMadeLines(qv::data::Connection &db, const QVariant &after, const QSet<QString> &numbers,
                     qv::data::ClientDataSet &target)
{
    qv::data::Query lines(&db);
    lines.setSQL(QStringLiteral("SELECT * FROM INGRESOS_DATOS WHERE ID_INGRESOS_DATOS > :desde ORDER BY ID_INGRESOS_DATOS"));
    lines.setParam(QStringLiteral("desde"), after);
    lines.open();
    appendRows(target, lines, [&numbers](qv::data::DataSet &line) {
        return numbers.contains(line.value(QStringLiteral("ID_INGRESOS")).toString());
    });
}

struct DueTemplate
{
    QDate fecha;
    int dia;
    QString key;
    bool operator<(const DueTemplate &o) const { return std::tie(fecha, dia, key) < std::tie(o.fecha, o.dia, o.key); }
};

// The lease of the generation in the configuration row: the server time until which this run
// owns it. Taking, renewing and releasing are each one conditional UPDATE whose row count
// decides, so two installations can never both hold it.
class GenerationLease
{
public:
    explicit GenerationLease(qv::data::Connection &db) : m_db(db) {}
    ~GenerationLease() { release(); }

    bool take()
    {
        const QDateTime now = m_db.serverNow();
        const QDateTime until = now.addMSecs(kLeaseMs);
        const int taken = m_db.execSQL(QStringLiteral("UPDATE CONFIGURACION SET GenerandoDocumentos = :hasta "
                                                      "WHERE GenerandoDocumentos IS NULL OR GenerandoDocumentos <= :ahora"),
                                       {{QStringLiteral("hasta"), until}, {QStringLiteral("ahora"), now}});
        if (taken == 1)
            m_until = until;
        return taken == 1;
    }

    // Another twenty minutes from now; false when the lease is no longer this run's.
    bool renew()
    {
        const QDateTime until = m_db.serverNow().addMSecs(kLeaseMs);
        const int renewed = m_db.execSQL(QStringLiteral("UPDATE CONFIGURACION SET GenerandoDocumentos = :hasta "
                                                        "WHERE GenerandoDocumentos = :mio"),
                                         {{QStringLiteral("hasta"), until}, {QStringLiteral("mio"), m_until}});
        if (renewed != 1)
            return false;
        m_until = until;
        return true;
    }

    void release()
    {
        if (!m_until.isValid())
            return;
        try {
            m_db.execSQL(QStringLiteral("UPDATE CONFIGURACION SET GenerandoDocumentos = NULL WHERE GenerandoDocumentos = :mio"),
                         {{QStringLiteral("mio"), m_until}});
        } catch (const qv::data::DatabaseError &) {
            // The lease lapses at its time.
        }
        m_until = {};
    }

private:
    qv::data::Connection &m_db;
    QDateTime m_until;
};

} // namespace

QString TDataModuleMain::ErrorMessage(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const qv::data::DatabaseError *>(&e))
        return db->message();
    if (const auto *tax = dynamic_cast<const TaxRegisterError *>(&e))
        return tax->message();
    return QString::fromUtf8(e.what());
}

void TDataModuleMain::qAutomaticInvoices()
{
    using qv::documents::monthColumns;
    qv::data::Connection &db = *Connection;
    GenerationLease lease(db);
    try {
        if (!lease.take()) {
            qShowMessage(qLocalize(QStringLiteral("Generando facturas periódicas.")));
            return;
        }
    } catch (const qv::data::DatabaseError &e) {
        qShowMessage(e.message());
        return;
    }

    const QVariant draftSetting = ConfigValue(QStringLiteral("GenerarBorrador"));
    const bool drafts = draftSetting.isValid() && draftSetting.toBool();
    const QStringList series = qv::documents::seriesLines(ConfigValue(QStringLiteral("Series")).toString());
    qv::data::ClientDataSet made, madeLines;
    QSet<QString> numbersMade;
    QVariant linesBefore;
    int count = 0;
    QPointer<qv::ui::AlertWindow> progress;
    try {
        const QDateTime today = GetServerDate();
        const QVariantMap window{{QStringLiteral("desde"), today.addMonths(-3)}, {QStringLiteral("hasta"), today.addDays(1)}};
        // The due templates in the order they are issued: by date, day and key. A template issued
        // comes back with its next date while that is still due, so missed periods are issued
        // one by one, each in its place, without reading the whole list again.
        std::set<DueTemplate> pending;
        {
            qv::data::Query due(Connection);
            due.setSQL(QStringLiteral("SELECT ID_INGRESOS_PROGRAMADOS, Fecha, DiaEmision FROM INGRESOS_PROGRAMADOS "
                                      "WHERE Fecha >= :desde AND Fecha < :hasta"));
            for (auto it = window.cbegin(); it != window.cend(); ++it)
                due.setParam(it.key(), it.value());
            due.open();
            for (due.first(); !due.eof(); due.next())
                pending.insert({due.value(QStringLiteral("Fecha")).toDate(), due.value(QStringLiteral("DiaEmision")).toInt(),
                                due.value(QStringLiteral("ID_INGRESOS_PROGRAMADOS")).toString()});
        }
        const int total = int(pending.size());
        linesBefore = db.selectValue(QStringLiteral("SELECT COALESCE(MAX(ID_INGRESOS_DATOS), 0) FROM INGRESOS_DATOS"));
        qv::data::Query row(Connection);
        // Only what the schedule needs: the copy reads the rest on the server.
        row.setSQL(QStringLiteral("SELECT Fecha, DiaEmision, %1 FROM INGRESOS_PROGRAMADOS WHERE ID_INGRESOS_PROGRAMADOS = :k")
                       .arg(monthColumns().join(QStringLiteral(", "))));
        qv::data::Query invoice(Connection);
        invoice.setSQL(QStringLiteral("SELECT * FROM INGRESOS WHERE ID_INGRESOS = :n"));
        qv::documents::DocumentCopier copier(db, QStringLiteral("INGRESOS_PROGRAMADOS"), QStringLiteral("INGRESOS"));
        RunNumbers numbers(*this);
        QElapsedTimer clock;
        clock.start();
        qint64 interval = 0, lastSubmission = 0, lastRenewal = 0, lastEvents = 0;
        qint64 lastProgress = -kProgressEveryMs;
        while (!pending.empty()) {
            const DueTemplate current = *pending.begin();
            pending.erase(pending.begin());
            const QString &templateKey = current.key;
            QDate next;
            QString number;
            try {
                qv::data::Transaction transaction(db);
                if (clock.elapsed() - lastRenewal >= kRenewEveryMs) {
                    if (!lease.renew()) {
                        qShowMessage(qLocalize(QStringLiteral("Generando facturas periódicas.")));
                        break;
                    }
                    lastRenewal = clock.elapsed();
                }
                row.close();
                row.setParam(QStringLiteral("k"), templateKey);
                row.open();
                // A template changed or removed since the list was read is left as it is now.
                if (row.isEmpty() || row.value(QStringLiteral("Fecha")).toDate() != current.fecha)
                    continue;
                const QDateTime issue = GetServerDate();
                const QDate scheduled = current.fecha;
                std::array<bool, 12> months{};
                for (int m = 0; m < 12; ++m)
                    months.at(std::size_t(m)) = row.value(monthColumns().at(m)).toBool();
                next = qv::documents::nextScheduledDate(scheduled, row.value(QStringLiteral("DiaEmision")).toInt(), months);
                db.execSQL(QStringLiteral("UPDATE INGRESOS_PROGRAMADOS SET Fecha = :f WHERE ID_INGRESOS_PROGRAMADOS = :k"),
                           {{QStringLiteral("f"), next.isValid() ? QVariant(QDateTime(next, QTime(0, 0))) : QVariant()},
                            {QStringLiteral("k"), templateKey}});
                const QString serie = qv::documents::serieOfKey(templateKey, series, {QString()});
                const QString text = (drafts ? QStringLiteral("Borr") : QStringLiteral("F")) + serie;
                number = numbers.next(text, issue);
                copier.copyHeader(templateKey, number,
                                  {{QStringLiteral("Fecha"), issue},
                                   {QStringLiteral("FechaOperacion"),
                                    scheduled != issue.date() ? QVariant(QDateTime(scheduled, QTime(0, 0))) : QVariant()}});
                copier.copyLines(templateKey, number);
                invoice.close();
                invoice.setParam(QStringLiteral("n"), number);
                invoice.open();
                // Drafts get their record when they are issued.
                if (!drafts && qVeriFactu)
                    qVeriFactu->GenerarRegistro(verifactu::DataSetDocumento(invoice), false, QString(), QString(), 0);
                transaction.commit();
            } catch (const std::exception &e) {
                qShowMessage(qLocalize(QStringLiteral("Error generando factura periódica ")) + templateKey
                             + QStringLiteral(": ") + ErrorMessage(e));
                break;
            }
            ++count;
            numbers.made(number);
            if (next.isValid() && next < today.date().addDays(1))
                pending.insert({next, current.dia, templateKey});
            numbersMade.insert(number);
            appendRows(made, invoice);
            if (clock.elapsed() - lastProgress >= kProgressEveryMs) {
                if (progress)
                    progress->close();
                progress = m_alerts->show(sSoftware + QStringLiteral(" - Facturas automáticas"),
                                          qLocalize(QStringLiteral("Generando factura ")) + QString::number(count)
                                              + qLocalize(QStringLiteral(" de ")) + QString::number(total)
                                              + QStringLiteral("\r\n") + number + QStringLiteral("\r\n")
                                              + invoice.value(QStringLiteral("Nombre")).toString() + QStringLiteral("\r\n")
                                              + invoice.fieldByName(QStringLiteral("TOTAL")).asString());
                lastProgress = clock.elapsed();
            }
            if (clock.elapsed() - lastEvents >= kEventsEveryMs) {
                QApplication::processEvents();
                lastEvents = clock.elapsed();
            }
            // Submissions keep the pace the agency last asked for; the first goes at once.
            if (clock.elapsed() - lastSubmission > interval) {
                qVeriFactuEnviar(false);
                const int wait = qVeriFactu ? qVeriFactu->SegundosEspera : 0;
                interval = wait > 0 ? qint64(wait) * 1000 : 60000;
                lastSubmission = clock.elapsed();
            }
        }
        // Templates left behind the window are never issued silently: the user hears of them.
        const QVariantMap behind{{QStringLiteral("desde"), today.addMonths(-3)}};
        qv::data::Query late(Connection);
        late.setSQL(QStringLiteral("SELECT ID_INGRESOS_PROGRAMADOS FROM INGRESOS_PROGRAMADOS WHERE Fecha < :desde "
                                   "ORDER BY ID_INGRESOS_PROGRAMADOS"));
        late.setParam(QStringLiteral("desde"), behind.value(QStringLiteral("desde")));
        late.open();
        QStringList keys;
        for (late.first(); !late.eof(); late.next())
            keys << late.value(QStringLiteral("ID_INGRESOS_PROGRAMADOS")).toString();
        if (!keys.isEmpty())
            qShowMessage(qLocalize(QStringLiteral("Facturas automáticas con más de tres meses de retraso, no generadas: "))
                         + keys.join(QStringLiteral(", ")));
    } catch (const std::exception &e) {
        qShowMessage(ErrorMessage(e));
    }
    lease.release();
    if (count == 0)
        return;
    qVeriFactuEnviar(false);
    try {
        appendMadeLines(db, linesBefore, numbersMade, madeLines);
    } catch (const qv::data::DatabaseError &e) {
        qShowMessage(e.message());
    }
    const QString text = qLocalize(QStringLiteral("Se han realizado %s facturas.")).replace(QLatin1String("%s"), QString::number(count));
    SaveLog(QStringLiteral("Facturas periódicas"), text, &made, &madeLines);
    qv::ui::Dialogs::information(nullptr, sSoftware, text);
}
