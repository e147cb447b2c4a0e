/*
 * Exercises the agenda's text rules as plain functions, without a database or windows: search,
 * task filter, mail body and the party behind a code. Each data function declares its columns and
 * then its rows; the test of the same name runs once per row and fetches the values by column
 * name, so names and types must agree in both.
 */
#include "platform/scheduler/schedulerevent.h"
#include "tools/agenda/agendarules.h"

#include <QTest>

using namespace qv::agenda;

class tst_AgendaRules : public QObject
{
    Q_OBJECT
private slots:
    void search_data();
    void search();
    void taskGrid_data();
    void taskGrid();
    void mailBody_data();
    void mailBody();
    void party_data();
    void party();
};

void tst_AgendaRules::search_data()
{
    // Values in a row follow the order in which the columns are declared.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    // Caption "Reunión semanal", message "Pedro", location "Oficina Ñandú".
    QTest::newRow("empty accepts all") << "" << true;
    QTest::newRow("same spelling") << "reunión" << true;
    QTest::newRow("capital accented") << "REUNIÓN" << true;
    QTest::newRow("without accent") << "reunion" << true;
    // Caption and message are joined with nothing between them, so "semanal" and "Pedro" read as
    // "semanalpedro"; the row with a blank between them must fail.
    QTest::newRow("across caption and message") << "semanalpedro" << true;
    QTest::newRow("across message and location") << "pedroofi" << true;
    QTest::newRow("location with eñe") << "ÑANDU" << true;
    // The accent of "ú" is ignored, but "ñ" stays a letter of its own: "ÑANDU" is found and
    // "nandu" is not.
    QTest::newRow("eñe is not n") << "nandu" << false;
    QTest::newRow("blank between the texts") << "semanal pedro" << false;
    QTest::newRow("nowhere") << "factura" << false;
}

void tst_AgendaRules::search()
{
    QFETCH(QString, text);
    QFETCH(bool, found);
    qv::scheduler::SchedulerEvent event;
    event.caption = QStringLiteral("Reunión semanal");
    event.message = QStringLiteral("Pedro");
    event.location = QStringLiteral("Oficina Ñandú");
    QCOMPARE(searchMatches(text, event), found);
}

void tst_AgendaRules::taskGrid_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("kept");
    // Caption "Consulta", location "Banco", from 10 February 2027 09:00 to 12 February 2027 10:00.
    QTest::newRow("empty") << "" << true;
    QTest::newRow("location") << "banco" << true;
    QTest::newRow("start day") << "10/2/2027" << true;
    QTest::newRow("start day, short year") << "10/02/27" << true;
    QTest::newRow("finish day") << "12/2/2027" << true;
    // Only the first and last days count: the 11th falls within the 10th to the 12th and still
    // does not match.
    QTest::newRow("a day between") << "11/2/2027" << false;
    QTest::newRow("no date") << "31/2/2027" << false;
}

void tst_AgendaRules::taskGrid()
{
    QFETCH(QString, text);
    QFETCH(bool, kept);
    qv::scheduler::SchedulerEvent event;
    event.caption = QStringLiteral("Consulta");
    event.location = QStringLiteral("Banco");
    event.start = QDateTime(QDate(2027, 2, 10), QTime(9, 0));
    event.finish = QDateTime(QDate(2027, 2, 12), QTime(10, 0));
    // The fixed Spanish locale makes "10/2/2027" mean 10 February whatever the machine's settings.
    QCOMPARE(taskGridMatches(text, event, QLocale(QLocale::Spanish, QLocale::Spain)), kept);
}

void tst_AgendaRules::mailBody_data()
{
    QTest::addColumn<QString>("configured");
    QTest::addColumn<QString>("body");
    // With no marker the configured text follows the appointment's; with one, the appointment's
    // text takes the marker's place.
    QTest::newRow("no marker appends") << "\nUn saludo" << "Cita el lunes\nUn saludo";
    QTest::newRow("marker wraps") << "Hola:<!--BODY--!>Adiós" << "Hola:Cita el lunesAdiós";
    QTest::newRow("marker in lower case") << "Hola:<!--body--!>." << "Hola:Cita el lunes.";
    QTest::newRow("every marker") << "<!--Body--!>/<!--BODY--!>" << "Cita el lunes/Cita el lunes";
    QTest::newRow("no template") << "" << "Cita el lunes";
}

void tst_AgendaRules::mailBody()
{
    QFETCH(QString, configured);
    QFETCH(QString, body);
    QCOMPARE(appointmentMailBody(configured, QStringLiteral("Cita el lunes")), body);
}

void tst_AgendaRules::party_data()
{
    QTest::addColumn<QString>("campo");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("key");
    // The first letter picks the table and the rest is the key, kept as text so that "0003" does
    // not lose its zeros.
    QTest::newRow("customer") << "C0003" << "CLIENTES" << "0003";
    QTest::newRow("supplier") << "P12" << "PROVEEDORES" << "12";
    QTest::newRow("agent") << "A7" << "COMERCIALES" << "7";
    QTest::newRow("empty") << "" << "" << "";
    QTest::newRow("other letter") << "X1" << "" << "";
}

void tst_AgendaRules::party()
{
    QFETCH(QString, campo);
    QFETCH(QString, table);
    QFETCH(QString, key);
    const PartyRef party = partyOf(campo);
    QCOMPARE(party.table, table);
    // Where no table is expected the key is left unchecked, so those rows say nothing about it.
    if (!table.isEmpty())
        QCOMPARE(party.key, key);
}

QTEST_GUILESS_MAIN(tst_AgendaRules)
#include "tst_agendarules.moc"
