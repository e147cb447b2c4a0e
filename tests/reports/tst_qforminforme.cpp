/*
 * Checks how report parameter definitions are decoded, split into pairs, turned into dates and
 * shown as a dialog whose accepted values reach the report runner. The tests share one SQLite
 * database, opened in initTestCase, and storeDefinition puts there the definitions that the
 * dialog's build reads. The services struct stands in for the application's list windows, picker
 * and runner with lambdas. The runner only records what it was given in m_runs, so a test clicks
 * through the dialog and then compares the recorded maps.
 */
#include "core/schema/schemaupgrader.h"
#include "databackend.h"
#include "platform/data/memtable.h"
#include "reports/parameterfile.h"
#include "reports/reportstore.h"
#include "reports/tqforminforme.h"

#include <QComboBox>
#include <QLabel>
#include <QStringEncoder>
#include <QTest>
#include <QToolButton>

using namespace qv::reports;

class tst_QFormInforme : public QObject
{
    Q_OBJECT

    std::unique_ptr<qv::test::DataBackend> m_backend;
    // Declared after m_backend so that it is destroyed first: the connection closes while its
    // backend still exists.
    std::unique_ptr<qv::data::Connection> m_db;
    qv::data::MemTable m_config;
    // One map per report run: the template path, the number of data sets, and every field of the
    // second data set.
    QList<QVariantMap> m_runs;

    InformeServices services()
    {
        // The struct holds raw pointers to members and a lambda that captures this, so a dialog
        // built on it must not outlive the test object.
        InformeServices s;
        s.connection = m_db.get();
        s.config = &m_config;
        s.dataFolder = QStringLiteral("/datos");
        // Only CLIENTES has a list window here, which is why a look-up on PRODUCTOS gets no picker
        // button.
        s.hasListWindow = [](const QString &name) { return name == u"TQDBFormListCLIENTES"; };
        s.pickFromList = [](const QString &, const QString &, QWidget *) { return QStringLiteral("C2"); };
        // Expects at least two data sets, since at(1) is read unchecked. Parameters are inserted
        // after "file" and "sets", so a parameter with either name would replace that entry.
        s.runReport = [this](const QString &file, const QList<qv::data::DataSet *> &sets, bool) {
            QVariantMap run{{QStringLiteral("file"), file}, {QStringLiteral("sets"), sets.size()}};
            for (const QString &f : sets.at(1)->fieldNames())
                run.insert(f, sets.at(1)->value(f));
            m_runs << run;
            return true;
        };
        return s;
    }

    void storeDefinition(const QString &name, const QByteArray &content)
    {
        ReportStore store(m_db.get());
        // Removing the old row first lets every data row of a test reuse the same name with its
        // own content.
        store.remove(name);
        store.insert(name, QString(), content);
    }

private slots:
    void initTestCase()
    {
        m_backend = std::make_unique<qv::test::DataBackend>(QStringLiteral("sqlite"));
        m_db = m_backend->connect();
        qv::schema::SchemaUpgrader(*m_db).prepareDatabase();
        qv::schema::addCanonicalNames(*m_db);
        // Needs the tables prepared above. The two clients serve the look-up test, and their count
        // later shows that a refused definition deleted nothing.
        m_db->execSQL(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES ('C1', 'Uno'), ('C2', 'Dos')"));
    }

    void textEncodings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QString text = QStringLiteral("Tipo=Sí/No,Etiqueta=Año");
        QTest::newRow("utf-8 bom") << QByteArray("\xEF\xBB\xBF" + text.toUtf8());
        // These encoders write no byte order mark by default, so the mark is put in front by hand.
        QStringEncoder le(QStringEncoder::Utf16LE), be(QStringEncoder::Utf16BE);
        QTest::newRow("utf-16le bom") << QByteArray(QByteArray("\xFF\xFE") + QByteArray(le(text)));
        QTest::newRow("utf-16be bom") << QByteArray(QByteArray("\xFE\xFF") + QByteArray(be(text)));
        // There is no mark here, and \xED followed by "/" is not valid UTF-8, so the bytes only
        // make sense as a single-byte encoding. A hex escape swallows all hex digits after it;
        // these two end properly because "/" and "o" are not hex digits.
        QTest::newRow("windows-1252") << QByteArray("Tipo=S\xED/No,Etiqueta=A\xF1o");
    }
    void textEncodings()
    {
        QFETCH(QByteArray, bytes);
        QCOMPARE(parameterFileText(bytes), QStringLiteral("Tipo=Sí/No,Etiqueta=Año"));
    }

    void pairsKeepQuotedCommas()
    {
        // Four pieces lie between the unquoted commas, but "sin igual" has no equals sign and is
        // dropped, leaving three. Quotes are removed from a value, and only the first equals sign
        // splits, so "Etiqueta=E=1" gives "E=1".
        const auto pairs = parameterPairs(QStringLiteral("Nombre=X,Valores=\"a,b;c\",sin igual,Etiqueta=E=1"));
        QCOMPARE(pairs.size(), 3);
        QCOMPARE(pairs.at(1).second, QStringLiteral("a,b;c"));
        QCOMPARE(pairs.at(2).second, QStringLiteral("E=1"));
    }

    void dates_data()
    {
        QTest::addColumn<QString>("valor");
        QTest::addColumn<int>("year");
        QTest::addColumn<QDate>("expected");
        // The text carries day and month only, and the year is passed in. An invalid QDate in the
        // last column means the text must be refused.
        QTest::newRow("first of january") << "01-01" << 2026 << QDate(2026, 1, 1);
        QTest::newRow("slash") << "31/12" << 2026 << QDate(2026, 12, 31);
        QTest::newRow("29 february, leap year") << "29-02" << 2028 << QDate(2028, 2, 29);
        QTest::newRow("29 february, common year") << "29-02" << 2026 << QDate();
        QTest::newRow("month 13") << "01-13" << 2026 << QDate();
        QTest::newRow("words") << "hoy" << 2026 << QDate();
        // Day and month need two digits each, so "1-1" is refused although it could be read as a
        // date.
        QTest::newRow("short") << "1-1" << 2026 << QDate();
    }
    void dates()
    {
        QFETCH(QString, valor);
        QFETCH(int, year);
        QFETCH(QDate, expected);
        QString error;
        const auto date = parameterDate(valor, year, &error);
        // A missing result becomes an invalid date, which equals the expected QDate() of the
        // refused rows. The next check ties the error text to exactly those rows.
        QCOMPARE(date.value_or(QDate()), expected);
        QCOMPARE(error.isEmpty(), expected.isValid());
    }

    void reportNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plain");
        QTest::newRow("number") << "5" << true;
        QTest::newRow("words") << "Ventas por mes" << true;
        QTest::newRow("parent") << "../cfg" << false;
        QTest::newRow("folder") << "INFORMES/5" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        QTest::newRow("backslash") << "..\\x" << false;
    }
    void reportNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, plain);
        QCOMPARE(isPlainReportName(name), plain);
    }

    void dialogRowsAndTheirValues()
    {
        // One line per parameter, each a different case: a date with a default, a look-up quoted
        // because its SQL contains a comma, a fixed list split at semicolons, an unquoted look-up,
        // a yes/no value and an unknown type.
        storeDefinition(QStringLiteral("T1.txt"),
                        "\xEF\xBB\xBFNombre=Desde,Tipo=Fecha,Etiqueta=Desde,Header=Periodo,Valor=01-01\n"
                        "Nombre=Cliente,Tipo=Texto,Etiqueta=Cliente,Header=Filtro,Valores=\"SELECT ID_CLIENTES, Nombre FROM CLIENTES ORDER BY 1\"\n"
                        "Nombre=Orden,Tipo=Texto,Etiqueta=Orden,Valores=Nombre;Código;Fecha\n"
                        "Nombre=Producto,Tipo=Texto,Etiqueta=Producto,Valores=SELECT ID_PRODUCTOS FROM PRODUCTOS\n"
                        "Nombre=Todos,Tipo=Sí/No,Etiqueta=Todos\n"
                        "Nombre=Raro,Tipo=Color,Etiqueta=Raro\n");
        TQFormInforme dialog(services());
        QString error;
        QVERIFY2(dialog.build(QStringLiteral("T1"), QString(), &error), qPrintable(error));
        QCOMPARE(dialog.sFile, QStringLiteral("/datos/T1.fr3"));
        auto *params = dialog.ClientDataSetParams();
        QCOMPARE(params->value(QStringLiteral("Desde")).toDate(), QDate(QDate::currentDate().year(), 1, 1));
        // With no Valor given, a fixed list starts at its first entry.
        QCOMPARE(params->value(QStringLiteral("Orden")).toString(), QStringLiteral("Nombre"));
        // An unknown type yields no value field, yet its label field is still there.
        QVERIFY(!params->findField(QStringLiteral("Raro")));
        QVERIFY(params->findField(QStringLiteral("RaroLABEL")));
        // a separator only before the second header
        const auto labels = dialog.findChildren<QLabel *>();
        int empty = 0;
        // Labels whose object name starts with "Field" are left out, so only separators are
        // counted.
        for (const QLabel *l : labels)
            empty += l->text().isEmpty() && !l->objectName().startsWith(u"Field");
        QCOMPARE(empty, 1);
        // the clients' look-up has its picker; the products' has none
        const auto buttons = dialog.findChildren<QToolButton *>();
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(buttons.first()->text(), QStringLiteral("TQDBFormListCLIENTES"));
        QCOMPARE(buttons.first()->toolTip(), QStringLiteral("ID_CLIENTES"));
        // The click goes through pickFromList, which answers C2; the label "Dos" is then found
        // from that key.
        buttons.first()->click();
        dialog.findChild<QComboBox *>(QStringLiteral("FieldOrden"))->setCurrentIndex(1);
        m_runs.clear();
        // Accepting twice shows that the dialog can run again and hands over the same values each
        // time.
        dialog.ButtonAceptarClick();
        dialog.ButtonAceptarClick();
        QCOMPARE(m_runs.size(), 2);
        QCOMPARE(m_runs.at(0), m_runs.at(1));
        QCOMPARE(m_runs.at(0).value(QStringLiteral("file")).toString(), QStringLiteral("/datos/T1.fr3"));
        QCOMPARE(m_runs.at(0).value(QStringLiteral("sets")).toInt(), 2);
        QCOMPARE(m_runs.at(0).value(QStringLiteral("Cliente")).toString(), QStringLiteral("C2"));
        QCOMPARE(m_runs.at(0).value(QStringLiteral("ClienteLABEL")).toString(), QStringLiteral("Dos"));
        QCOMPARE(m_runs.at(0).value(QStringLiteral("Orden")).toString(), QStringLiteral("Código"));
        // For a fixed list the label field holds the chosen position: "Código" is entry 1,
        // counting from 0.
        QCOMPARE(m_runs.at(0).value(QStringLiteral("OrdenLABEL")).toString(), QStringLiteral("1"));
        QCOMPARE(m_runs.at(0).value(QStringLiteral("TodosLABEL")).toString(), QStringLiteral("No"));
    }

    void unusableDefinitionsAreRefused_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<QByteArray>("definition");
        QTest::newRow("no file") << "NoHay" << QByteArray();
        // A usable T2.txt is stored here, so the refusal must come from the path in the name.
        QTest::newRow("path in name") << "../T2" << QByteArray("Nombre=A,Tipo=Texto");
        QTest::newRow("bad field name") << "T2" << QByteArray("Nombre=A B,Tipo=Texto");
        QTest::newRow("29 february") << "T2" << QByteArray("Nombre=A,Tipo=Fecha,Valor=29-02");
        QTest::newRow("malformed date") << "T2" << QByteArray("Nombre=A,Tipo=Fecha,Valor=pronto");
        // The second statement must never run; the client count at the end of the test would drop
        // from 2 if it did.
        QTest::newRow("writing look-up") << "T2" << QByteArray("Nombre=A,Tipo=Texto,Valores=SELECT 1; DELETE FROM CLIENTES");
        QTest::newRow("failing look-up") << "T2" << QByteArray("Nombre=A,Tipo=Texto,Valores=SELECT X FROM NOEXISTE");
    }
    void unusableDefinitionsAreRefused()
    {
        QFETCH(QString, report);
        QFETCH(QByteArray, definition);
        if (!definition.isEmpty())
            storeDefinition(QStringLiteral("T2.txt"), definition);
        const bool leapYear = QDate::isLeapYear(QDate::currentDate().year());
        // The date takes the current year, so in a leap year this definition is valid and there is
        // nothing to refuse.
        if (QByteArray(QTest::currentDataTag()) == "29 february" && leapYear)
            QSKIP("29 February exists this year");
        TQFormInforme dialog(services());
        QString error;
        QVERIFY(!dialog.build(report, QString(), &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(m_db->selectValue(QStringLiteral("SELECT COUNT(*) FROM CLIENTES")).toInt(), 2);
    }
};

// Supplies a main with a QApplication, which the widgets need. The moc include follows because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_QFormInforme)
#include "tst_qforminforme.moc"
