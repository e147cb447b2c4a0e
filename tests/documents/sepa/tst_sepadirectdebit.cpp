#include "documents/sepa/sepadirectdebit.h"

#include <QDomDocument>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace qv::documents;

namespace {

const QString kSchema = QStringLiteral(QV_SEPA_SCHEMA);

SepaPresentation presentation()
{
    SepaPresentation p;
    p.esquema = QStringLiteral("CORE");
    p.seqTp = QStringLiteral("RCUR");
    p.fechaPresentacion = QDate(2026, 2, 27);
    p.presentador = QStringLiteral("Ferretería Muñoz S.L.");
    p.presentadorNif = QStringLiteral("B12345674");
    p.sufijo = QStringLiteral("000");
    p.cuenta = QStringLiteral("ES91 2100 0418 4502 0005 1332");
    p.paisCode = QStringLiteral("ES");
    p.bic = QStringLiteral("CAIXESBBXXX\nBBVAESMMXXX");
    p.now = QDateTime(QDate(2026, 2, 27), QTime(9, 30, 15));
    return p;
}

SepaDebit debit(const QString &key, QDate fecha, qint64 cents, const QString &nombre, const QString &cuenta,
                const QString &bic)
{
    SepaDebit d;
    d.key = key;
    d.fecha = fecha;
    d.totalCents = cents;
    d.nombre = nombre;
    d.numeroCuenta = cuenta;
    d.bic = bic;
    d.pais = QStringLiteral("España");
    d.paisCode = QStringLiteral("ES");
    d.clienteId = QStringLiteral("0007");
    d.mandateId = QStringLiteral("MANDATO-0007");
    d.mandateDate = QDate(2020, 5, 4);
    return d;
}

// Two invoices on 1 March and one on 3 March: a domestic account, an IBAN and an unknown BIC.
QList<SepaDebit> marchDebits()
{
    return {debit(QStringLiteral("26FA000001"), QDate(2026, 3, 1), 12100, QStringLiteral("Peña & Cía"),
                  QStringLiteral("ES7921000813610123456789"), QStringLiteral("CAIXESBBXXX")),
            debit(QStringLiteral("26FA000002"), QDate(2026, 3, 1), 5050, QStringLiteral("José Núñez"),
                  QStringLiteral("2100 0418 4502 0005 1332"), QStringLiteral("CAIXESBB")),
            debit(QStringLiteral("26fa000003"), QDate(2026, 3, 3), 99, QStringLiteral("Müller GmbH"),
                  QStringLiteral("DE89370400440532013000"), QString())};
}

QString validate(const QByteArray &xml)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sepa.xml"));
    SepaDirectDebit::save(path, xml);
    QProcess lint;
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"), kSchema, path});
    lint.waitForFinished(60000);
    return lint.exitCode() == 0 ? QString() : QString::fromUtf8(lint.readAllStandardError());
}

QStringList texts(const QDomDocument &doc, const QString &tag)
{
    QStringList out;
    const QDomNodeList nodes = doc.elementsByTagName(tag);
    for (int i = 0; i < nodes.size(); ++i)
        out << nodes.at(i).toElement().text();
    return out;
}

} // namespace

class tst_SepaDirectDebit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void fileShape_data();
    void fileShape();
    void bankReadsItBack();
    void textAtTheCutStaysWellFormed();
    void refusals_data();
    void refusals();
};

void tst_SepaDirectDebit::initTestCase()
{
    // Amounts must not follow the user's locale.
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
}

void tst_SepaDirectDebit::fileShape_data()
{
    QTest::addColumn<QString>("esquema");
    QTest::addColumn<QString>("fileType");
    QTest::addColumn<QString>("seqTp");
    QTest::addColumn<QDate>("fechaCobro");
    QTest::addColumn<QStringList>("collections");
    QTest::addColumn<QStringList>("blockSums");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("msgIdPrefix");
    QTest::addColumn<QStringList>("mandates");

    const QStringList stored(3, QStringLiteral("MANDATO-0007"));
    const QStringList twoDates = {QStringLiteral("2026-03-01"), QStringLiteral("2026-03-03")};
    const QStringList twoSums = {QStringLiteral("171.50"), QStringLiteral("0.99")};
    QTest::newRow("one block per date") << "CORE" << "SEPA CORE xml" << "RCUR" << QDate() << twoDates << twoSums << "CORE"
                                        << "" << stored;
    QTest::newRow("collection date gives one block")
        << "CORE" << "" << "FRST" << QDate(2026, 3, 10) << QStringList{QStringLiteral("2026-03-10")}
        << QStringList{QStringLiteral("172.49")} << "CORE" << "" << stored;
    QTest::newRow("B2B") << "B2B" << "SEPA B2B xml" << "FNAL" << QDate() << twoDates << twoSums << "B2B" << "" << stored;
    QTest::newRow("Norma 58 chosen") << "Norma 58" << "" << "RCUR" << QDate() << twoDates << twoSums << "CORE"
                                     << "FSDD" << stored;
    QTest::newRow("Norma 58 file type") << "CORE" << "Norma 58" << "RCUR" << QDate() << twoDates << twoSums << "CORE"
                                        << "FSDD" << stored;
    QTest::newRow("one-off mandate made now")
        << "CORE" << "" << "OOFF" << QDate() << twoDates << twoSums << "CORE" << ""
        << QStringList(3, QStringLiteral("00072026-02-27T09:30:15"));
}

void tst_SepaDirectDebit::fileShape()
{
    QFETCH(QString, esquema);
    QFETCH(QString, fileType);
    QFETCH(QString, seqTp);
    QFETCH(QDate, fechaCobro);
    QFETCH(QStringList, collections);
    QFETCH(QStringList, blockSums);
    QFETCH(QString, scheme);
    QFETCH(QString, msgIdPrefix);
    QFETCH(QStringList, mandates);

    SepaPresentation p = presentation();
    p.esquema = esquema;
    p.fileType = fileType;
    p.seqTp = seqTp;
    if (fechaCobro.isValid())
        p.fechaCobro = fechaCobro;
    const QByteArray xml = SepaDirectDebit::build(p, marchDebits());

    const QString problems = validate(xml);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    QVERIFY(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    QCOMPARE(xml.count("\n"), xml.count("\r\n"));

    QDomDocument doc;
    QVERIFY(doc.setContent(xml, true));
    QCOMPARE(texts(doc, QStringLiteral("ReqdColltnDt")), collections);
    QCOMPARE(texts(doc, QStringLiteral("CtrlSum")), QStringList{QStringLiteral("172.49")} + blockSums);
    QCOMPARE(texts(doc, QStringLiteral("NbOfTxs")).first(), QStringLiteral("3"));
    QCOMPARE(texts(doc, QStringLiteral("Cd")).filter(QRegularExpression(QStringLiteral("^(CORE|B2B)$"))),
             QStringList(collections.size(), scheme));
    const QString msgId = texts(doc, QStringLiteral("MsgId")).first();
    QCOMPARE(msgId, msgIdPrefix + QString::number(QDateTime(QDate(2026, 2, 27), QTime(9, 30, 15), Qt::UTC).toSecsSinceEpoch()));
    QCOMPARE(texts(doc, QStringLiteral("MndtId")), mandates);
    const QString signedOn = seqTp == QLatin1String("OOFF") ? QStringLiteral("2026-03-01") : QStringLiteral("2020-05-04");
    QCOMPARE(texts(doc, QStringLiteral("DtOfSgntr")).first(), signedOn);
    QCOMPARE(texts(doc, QStringLiteral("InstdAmt")),
             (QStringList{QStringLiteral("121.00"), QStringLiteral("50.50"), QStringLiteral("0.99")}));
    // The domestic account gets its IBAN from its country; an invalid BIC is not guessed at.
    QCOMPARE(texts(doc, QStringLiteral("IBAN")).mid(1, 1), QStringList{QStringLiteral("ES7921000813610123456789")});
    QVERIFY(texts(doc, QStringLiteral("IBAN")).contains(QStringLiteral("ES9121000418450200051332")));
    QCOMPARE(texts(doc, QStringLiteral("BIC")).count(QStringLiteral("CAIXESBBXXX")), collections.size() + 1);
    QCOMPARE(texts(doc, QStringLiteral("Ustrd")).last(), QStringLiteral("26FA000003"));
    QVERIFY(texts(doc, QStringLiteral("Id")).count(QStringLiteral("NOTPROVIDED")) == 1);
    QCOMPARE(texts(doc, QStringLiteral("Nm")).mid(2, 1), QStringList{QStringLiteral("Pena & Cia")});
}

void tst_SepaDirectDebit::bankReadsItBack()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("SEPA19.xml"));
    SepaDirectDebit::save(file, SepaDirectDebit::build(presentation(), marchDebits()));
    auto bank = [&dir](const QStringList &args) {
        QProcess p;
        p.start(QStringLiteral("aqbanking-cli"), QStringList{QStringLiteral("-D"), dir.filePath(QStringLiteral("cfg"))} + args);
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    const QString ctx = dir.filePath(QStringLiteral("ctx"));
    bank({QStringLiteral("import"), QStringLiteral("--importer=xml"), QStringLiteral("--profile=pain_008_001_02"),
          QStringLiteral("-f"), file, QStringLiteral("-c"), ctx});
    // Each line: date, amount, (two empty), creditor IBAN, debtor name, debtor IBAN, remittance text.
    QStringList read;
    for (const QString &line : bank({QStringLiteral("listtrans"), QStringLiteral("-c"), ctx}).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = line.split(QLatin1Char('\t'));
        QVERIFY2(f.size() >= 8, qPrintable(line));
        read << QStringList{f[0], f[1], f[4], f[5], f[6], f[7]}.join(QLatin1Char('|'));
    }
    const QStringList expected = {
        QStringLiteral("01.03.2026|121.00|ES9121000418450200051332|Pena & Cia|ES7921000813610123456789|26FA000001"),
        QStringLiteral("01.03.2026|50.50|ES9121000418450200051332|Jose Nunez|ES9121000418450200051332|26FA000002"),
        QStringLiteral("03.03.2026|0.99|ES9121000418450200051332|Muller GmbH|DE89370400440532013000|26FA000003")};
    QCOMPARE(read, expected);
}

void tst_SepaDirectDebit::textAtTheCutStaysWellFormed()
{
    QList<SepaDebit> debits = marchDebits().mid(0, 1);
    // 66 letters and "Peña & Cía" cut at 70: the cut falls inside what an escaped "&" would be.
    debits[0].nombre = QString(64, QLatin1Char('x')) + QStringLiteral("Peña & Cía");
    const QByteArray xml = SepaDirectDebit::build(presentation(), debits);
    const QString problems = validate(xml);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    QDomDocument doc;
    QVERIFY(doc.setContent(xml, true));
    QCOMPARE(texts(doc, QStringLiteral("Nm")).last(), QString(64, QLatin1Char('x')) + QStringLiteral("Pena &"));
}

void tst_SepaDirectDebit::refusals_data()
{
    QTest::addColumn<QList<SepaDebit>>("debits");
    QTest::addColumn<QString>("seqTp");
    QTest::addColumn<QString>("message");
    const SepaDebit good = marchDebits().first();
    auto changed = [&good](auto change) {
        SepaDebit d = good;
        change(d);
        return QList<SepaDebit>{marchDebits().last(), d};
    };
    QTest::newRow("nothing ticked") << QList<SepaDebit>{} << "RCUR" << "ninguna factura";
    QTest::newRow("draft") << changed([](SepaDebit &d) { d.key = QStringLiteral("Borr000004"); }) << "RCUR" << "Borr000004";
    QTest::newRow("credit note") << changed([](SepaDebit &d) { d.totalCents = -12100; }) << "RCUR" << "-121.00";
    QTest::newRow("zero") << changed([](SepaDebit &d) { d.totalCents = 0; }) << "RCUR" << "26FA000001";
    QTest::newRow("too large") << changed([](SepaDebit &d) { d.totalCents = 10'000'000'000; }) << "RCUR"
                               << "100000000.00";
    QTest::newRow("domestic account, unknown country")
        << changed([](SepaDebit &d) {
               d.numeroCuenta = QStringLiteral("21000418450200051332");
               d.pais = QStringLiteral("Espana");
               d.paisCode.clear();
           })
        << "RCUR" << "Espana";
    QTest::newRow("invalid IBAN") << changed([](SepaDebit &d) { d.numeroCuenta = QStringLiteral("ES7921000813610123456788"); })
                                  << "RCUR" << "ES7921000813610123456788";
    for (const char *seq : {"FRST", "RCUR", "FNAL"}) {
        QTest::addRow("%s without stored mandate", seq)
            << changed([](SepaDebit &d) { d.mandateId = QStringLiteral("  "); }) << seq << "26FA000001";
    }
}

void tst_SepaDirectDebit::refusals()
{
    QFETCH(QList<SepaDebit>, debits);
    QFETCH(QString, seqTp);
    QFETCH(QString, message);
    SepaPresentation p = presentation();
    p.seqTp = seqTp;
    try {
        SepaDirectDebit::build(p, debits);
        QFAIL("a file the bank would refuse was built");
    } catch (const SepaError &e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
}

QTEST_GUILESS_MAIN(tst_SepaDirectDebit)
#include "tst_sepadirectdebit.moc"
