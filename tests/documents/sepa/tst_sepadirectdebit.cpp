/*
 * Builds SEPA direct debit files from fixed invoices and checks them by three routes: xmllint
 * against the schema, a DOM parse that compares single elements, and aqbanking-cli, which reads
 * the transactions back as a bank program would. presentation() and marchDebits() give a valid
 * starting point; a test changes only the fields it is about, so expected sums, dates and
 * identifiers all derive from those two functions. The refusal cases go the other way: one bad
 * value must raise a SepaError that names the problem, and no file may appear. The default locale
 * set at the start holds for the whole run.
 */
#include "documents/sepa/sepadirectdebit.h"
#include "documents/sepa/sepatext.h"

#include <QDomDocument>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace qv::documents;

// Lets a whole presentation be a column of the refusals table, where QFETCH takes it out again by
// type.
Q_DECLARE_METATYPE(SepaPresentation)

namespace {

// The build passes the schema's path in as a macro.
const QString kSchema = QStringLiteral(QV_SEPA_SCHEMA);

// A presentation that build() accepts as it stands. It is dated 27 February 2026, before the first
// March invoice, because a collection date has to come after the presentation day.
SepaPresentation presentation()
{
    SepaPresentation p;
    p.esquema = QStringLiteral("CORE");
    p.seqTp = QStringLiteral("RCUR");
    p.fechaPresentacion = QDate(2026, 2, 27);
    p.presentador = QStringLiteral("Ferretería Muñoz S.L.");
    p.presentadorNif = QStringLiteral("B12345674");
    p.sufijo = QStringLiteral("000");
    // Written with spaces on purpose; the file must carry it as ES9121000418450200051332.
    p.cuenta = QStringLiteral("ES91 2100 0418 4502 0005 1332");
    p.paisCode = QStringLiteral("ES");
    // Two BICs, one per line, while the account belongs to the first bank. The BIC count in
    // fileShape relies on CAIXESBBXXX being the one written for the creditor.
    p.bic = QStringLiteral("CAIXESBBXXX\nBBVAESMMXXX");
    // Fixed so that results made from the clock can be compared: a one-off mandate takes this time
    // down to the second.
    p.now = QDateTime(QDate(2026, 2, 27), QTime(9, 30, 15));
    return p;
}

// Every debit gets the same customer and stored mandate, so the tests expect the same mandate
// identifier three times over.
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
    // The amounts add up to 121.00 + 50.50 + 0.99 = 172.49. The second account is the presenter's
    // own in domestic form, and the third key is in lower case to show that the file writes it in
    // capitals.
    return {debit(QStringLiteral("26FA000001"), QDate(2026, 3, 1), 12100, QStringLiteral("Peña & Cía"),
                  QStringLiteral("ES7921000813610123456789"), QStringLiteral("CAIXESBBXXX")),
            debit(QStringLiteral("26FA000002"), QDate(2026, 3, 1), 5050, QStringLiteral("José Núñez"),
                  QStringLiteral("2100 0418 4502 0005 1332"), QStringLiteral("CAIXESBB")),
            debit(QStringLiteral("26fa000003"), QDate(2026, 3, 3), 99, QStringLiteral("Müller GmbH"),
                  QStringLiteral("DE89370400440532013000"), QString())};
}

// Returns an empty string when xmllint exits with 0, otherwise its error output, which the callers
// show as the failure message.
QString validate(const QByteArray &xml)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sepa.xml"));
    // Goes through save(), so the schema check sees the bytes as they are written to disk.
    SepaDirectDebit::save(path, xml);
    QProcess lint;
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"), kSchema, path});
    lint.waitForFinished(60000);
    return lint.exitCode() == 0 ? QString() : QString::fromUtf8(lint.readAllStandardError());
}

// The transactions a bank library reads from the file, one line each: collection date, amount,
// creditor IBAN, debtor name, debtor IBAN, remittance text.
QStringList bankReads(const QString &file)
{
    // Holds the configuration and the context file of the bank program, so a run neither reads nor
    // changes the user's own settings and leaves nothing behind.
    QTemporaryDir dir;
    auto bank = [&dir](const QStringList &args) {
        QProcess p;
        p.start(QStringLiteral("aqbanking-cli"), QStringList{QStringLiteral("-D"), dir.filePath(QStringLiteral("cfg"))} + args);
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    // Carries the data between the two runs of the program: the import fills this file and
    // listtrans prints from it, so their order matters.
    const QString ctx = dir.filePath(QStringLiteral("ctx"));
    bank({QStringLiteral("import"), QStringLiteral("--importer=xml"), QStringLiteral("--profile=pain_008_001_02"),
          QStringLiteral("-f"), file, QStringLiteral("-c"), ctx});
    // Each line: date, amount, (two empty), creditor IBAN, debtor name, debtor IBAN, remittance text.
    QStringList read;
    for (const QString &line : bank({QStringLiteral("listtrans"), QStringLiteral("-c"), ctx}).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = line.split(QLatin1Char('\t'));
        // Splitting at tabs keeps the empty fields, so positions stay fixed and 2 and 3 can be
        // skipped. A line with fewer than 8 fields is passed on whole: it then shows up in the
        // comparison instead of being read past its end.
        read << (f.size() >= 8 ? QStringList{f[0], f[1], f[4], f[5], f[6], f[7]}.join(QLatin1Char('|')) : line);
    }
    return read;
}

// Gives the texts in document order, which the checks by index, first() and last() depend on. For
// an element with children, text() joins the text of all its descendants.
QStringList texts(const QDomDocument &doc, const QString &tag)
{
    QStringList out;
    const QDomNodeList nodes = doc.elementsByTagName(tag);
    for (int i = 0; i < nodes.size(); ++i)
        out << nodes.at(i).toElement().text();
    return out;
}

} // namespace

// Qt Test runs the private slots in the order declared, initTestCase first, and calls a function
// once per row of its _data partner.
class tst_SepaDirectDebit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void fileShape_data();
    void fileShape();
    void bankReadsItBack();
    void textAtTheCutStaysWellFormed();
    void namesInTheBankCharacters_data();
    void namesInTheBankCharacters();
    void cutNeverSplitsACharacter();
    void messageIdsAreUnique();
    void bicOnlyWhereTheIbanIsNotEnough_data();
    void bicOnlyWhereTheIbanIsNotEnough();
    void refusals_data();
    void refusals();
};

// A Spanish locale writes 121,00 with a comma, so an amount formatted through the default locale
// would fail against the expected 121.00.
void tst_SepaDirectDebit::initTestCase()
{
    // Amounts must not follow the user's locale.
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
}

// Each row pairs the choices made in the presentation with what the file must then show. An
// invalid fechaCobro means that each invoice is collected on its own date, which gives two blocks,
// 1 and 3 March.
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
    // Block sums: 121.00 + 50.50 = 171.50 for 1 March, and 0.99 alone for 3 March.
    const QStringList twoSums = {QStringLiteral("171.50"), QStringLiteral("0.99")};
    QTest::newRow("one block per date") << "CORE" << "SEPA CORE xml" << "RCUR" << QDate() << twoDates << twoSums << "CORE"
                                        << "" << stored;
    // A fixed collection date overrides the invoice dates, so all three debits share one block of
    // 172.49.
    QTest::newRow("collection date gives one block")
        << "CORE" << "" << "FRST" << QDate(2026, 3, 10) << QStringList{QStringLiteral("2026-03-10")}
        << QStringList{QStringLiteral("172.49")} << "CORE" << "" << stored;
    QTest::newRow("B2B") << "B2B" << "SEPA B2B xml" << "FNAL" << QDate() << twoDates << twoSums << "B2B" << "" << stored;
    // Norma 58 can come from the scheme or, in the next row, from the file type. Either way the
    // scheme code written is CORE and the message identifier starts with FSDD.
    QTest::newRow("Norma 58 chosen") << "Norma 58" << "" << "RCUR" << QDate() << twoDates << twoSums << "CORE"
                                     << "FSDD" << stored;
    QTest::newRow("Norma 58 file type") << "CORE" << "Norma 58" << "RCUR" << QDate() << twoDates << twoSums << "CORE"
                                        << "FSDD" << stored;
    // For OOFF the stored mandate is not used: the identifier is the customer code 0007 followed
    // by the presentation's time, 2026-02-27T09:30:15. The three invoices share customer and time,
    // and so the identifier.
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
    // Without a date in the row the field keeps its default, which selects collection by invoice
    // date.
    if (fechaCobro.isValid())
        p.fechaCobro = fechaCobro;
    const QByteArray xml = SepaDirectDebit::build(p, marchDebits());

    const QString problems = validate(xml);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    QVERIFY(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    // Equal counts mean that no line ends in a bare line feed.
    QCOMPARE(xml.count("\n"), xml.count("\r\n"));

    QDomDocument doc;
    QVERIFY(doc.setContent(xml, true));
    QCOMPARE(texts(doc, QStringLiteral("ReqdColltnDt")), collections);
    // The first control sum is the whole file's, in the group header; one per block follows.
    QCOMPARE(texts(doc, QStringLiteral("CtrlSum")), QStringList{QStringLiteral("172.49")} + blockSums);
    QCOMPARE(texts(doc, QStringLiteral("NbOfTxs")).first(), QStringLiteral("3"));
    // Other codes are also written in Cd elements, so only the scheme codes are kept; there must
    // be one for each block.
    QCOMPARE(texts(doc, QStringLiteral("Cd")).filter(QRegularExpression(QStringLiteral("^(CORE|B2B)$"))),
             QStringList(collections.size(), scheme));
    const QString msgId = texts(doc, QStringLiteral("MsgId")).first();
    // At least 13 digits after the prefix. With an empty prefix the whole identifier must be
    // digits, so a stray FSDD would fail here.
    QVERIFY2(QRegularExpression(QStringLiteral("^") + msgIdPrefix + QStringLiteral("\\d{13,}$")).match(msgId).hasMatch(), qPrintable(msgId));
    QCOMPARE(texts(doc, QStringLiteral("MndtId")), mandates);
    // A one-off mandate counts as signed on 2026-03-01, the date of the first invoice, and not on
    // the stored date of 2020.
    const QString signedOn = seqTp == QLatin1String("OOFF") ? QStringLiteral("2026-03-01") : QStringLiteral("2020-05-04");
    QCOMPARE(texts(doc, QStringLiteral("DtOfSgntr")).first(), signedOn);
    QCOMPARE(texts(doc, QStringLiteral("InstdAmt")),
             (QStringList{QStringLiteral("121.00"), QStringLiteral("50.50"), QStringLiteral("0.99")}));
    // The domestic account gets its IBAN from its country; an invalid BIC is not guessed at.
    QCOMPARE(texts(doc, QStringLiteral("IBAN")).mid(1, 1), QStringList{QStringLiteral("ES7921000813610123456789")});
    QVERIFY(texts(doc, QStringLiteral("IBAN")).contains(QStringLiteral("ES9121000418450200051332")));
    // One for the creditor in each block and one for the first debtor. The second debtor's
    // CAIXESBB is not written out to eleven characters, or the count would be one higher.
    QCOMPARE(texts(doc, QStringLiteral("BIC")).count(QStringLiteral("CAIXESBBXXX")), collections.size() + 1);
    // The source key is 26fa000003, so this also checks that the key is put in capitals.
    QCOMPARE(texts(doc, QStringLiteral("Ustrd")).last(), QStringLiteral("26FA000003"));
    // Only the third debtor has no BIC, so the placeholder appears once.
    QVERIFY(texts(doc, QStringLiteral("Id")).count(QStringLiteral("NOTPROVIDED")) == 1);
    // Two names stand before the first debtor's, hence index 2.
    QCOMPARE(texts(doc, QStringLiteral("Nm")).mid(2, 1), QStringList{QStringLiteral("Pena & Cia")});
}

// Checks that a separate program understands the file, beyond its being valid against the schema:
// dates, amounts, both accounts, the name and the invoice key must all survive the trip.
void tst_SepaDirectDebit::bankReadsItBack()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("SEPA19.xml"));
    QList<SepaDebit> debits = marchDebits();
    // Portuguese and French debtors beside the Spanish and German ones.
    debits.append(debit(QStringLiteral("26FA000004"), QDate(2026, 3, 3), 1000, QStringLiteral("Conceição & Irmãos"),
                        QStringLiteral("PT50 0002 0123 1234 5678 9015 4"), QString()));
    debits.append(debit(QStringLiteral("26FA000005"), QDate(2026, 3, 3), 2000, QStringLiteral("Crêperie Le Cœur d’Or"),
                        QStringLiteral("FR14 2004 1010 0505 0001 3M02 606"), QStringLiteral("PSSTFRPPPAR")));
    SepaDirectDebit::save(file, SepaDirectDebit::build(presentation(), debits));
    // Both kinds of conversion show here: the domestic account of the second debtor has become an
    // IBAN, and the letter M inside the French account is kept while its spaces are gone.
    const QStringList expected = {
        QStringLiteral("01.03.2026|121.00|ES9121000418450200051332|Pena & Cia|ES7921000813610123456789|26FA000001"),
        QStringLiteral("01.03.2026|50.50|ES9121000418450200051332|Jose Nunez|ES9121000418450200051332|26FA000002"),
        QStringLiteral("03.03.2026|0.99|ES9121000418450200051332|Muller GmbH|DE89370400440532013000|26FA000003"),
        QStringLiteral("03.03.2026|10.00|ES9121000418450200051332|Conceicao & Irmaos|PT50000201231234567890154|26FA000004"),
        QStringLiteral("03.03.2026|20.00|ES9121000418450200051332|Creperie Le Coeur d'Or|FR1420041010050500013M02606|26FA000005")};
    QCOMPARE(bankReads(file), expected);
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
    // 64 letters and the six characters of "Pena &" make exactly 70, so " Cia" is dropped. The
    // ampersand counts as one character, which requires cutting the name before it is escaped for
    // XML.
    QCOMPARE(texts(doc, QStringLiteral("Nm")).last(), QString(64, QLatin1Char('x')) + QStringLiteral("Pena &"));
}

// Pairs a name with its form in the limited character set. One letter may become several, as ß to
// ss, Θ to TH or Щ to Shch; signs with no counterpart, such as % or an emoji, vanish without
// leaving a double space.
void tst_SepaDirectDebit::namesInTheBankCharacters_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written");
    QTest::newRow("Catalan") << "Lluïsa Puig i Col·legi" << "Lluisa Puig i Col.legi";
    QTest::newRow("Portuguese and &") << "Conceicão & Irmãos" << "Conceicao & Irmaos";
    QTest::newRow("German") << "Bäckerei Groß" << "Backerei Gross";
    QTest::newRow("French, typographic apostrophe") << "Crêperie Le Cœur d’Or" << "Creperie Le Coeur d'Or";
    QTest::newRow("Greek") << "Γιώργος Παπαδόπουλος" << "Giorgos Papadopoulos";
    QTest::newRow("Greek in capitals") << "ΑΦΟΙ ΘΕΟΔΩΡΟΥ Ο.Ε." << "AFOI THEODOROU O.E.";
    QTest::newRow("Cyrillic") << "Иван Щукин" << "Ivan Shchukin";
    QTest::newRow("dashes") << "Sánchez–Pérez — Hnos." << "Sanchez-Perez - Hnos.";
    QTest::newRow("per cent and number sign") << "Tienda 100% Natural #1" << "Tienda 100 Natural 1";
    QTest::newRow("Spanish ordinals and quotes") << "Muñoz y Cª «La Estrella»" << "Munoz y C. 'La Estrella'";
    QTest::newRow("picture character") << "Café 😀 Sol" << "Cafe Sol";
    // A character outside the Basic Multilingual Plane at the 70-character cut.
    QTest::newRow("astral letter at the cut") << QString(69, QLatin1Char('x')) + QStringLiteral("𝐀𝐁 y") << QString(69, QLatin1Char('x')) + QStringLiteral("A");
    // The emoji takes up the seventieth place although nothing is written for it, so the z behind
    // it does not move up and the result is 69 letters.
    QTest::newRow("emoji at the cut") << QString(69, QLatin1Char('x')) + QStringLiteral("😀z") << QString(69, QLatin1Char('x'));
}

void tst_SepaDirectDebit::namesInTheBankCharacters()
{
    QFETCH(QString, name);
    QFETCH(QString, written);
    QList<SepaDebit> debits = marchDebits().mid(0, 1);
    debits[0].nombre = name;
    const QByteArray xml = SepaDirectDebit::build(presentation(), debits);
    const QString problems = validate(xml);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    QDomDocument doc;
    QVERIFY(doc.setContent(xml, true));
    // With a single debit, the debtor's name is the last one in the file.
    QCOMPARE(texts(doc, QStringLiteral("Nm")).last(), written);
    // Every element is still there after the name.
    QCOMPARE(texts(doc, QStringLiteral("Ustrd")), QStringList{QStringLiteral("26FA000001")});
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("SEPA19.xml"));
    SepaDirectDebit::save(file, xml);
    const QStringList read = bankReads(file);
    // Ends the test when nothing was read, since first() must not be called on an empty list.
    QCOMPARE(read.size(), 1);
    // Field 3 of a line made by bankReads is the debtor's name.
    QCOMPARE(read.first().section(QLatin1Char('|'), 3, 3), written);
}

// The limit counts characters, not UTF-16 units. The emoji takes two units, so "ab😀c" has five
// units but four characters: a limit of 3 returns four units, and a cut after three units would
// leave half a surrogate pair.
void tst_SepaDirectDebit::cutNeverSplitsACharacter()
{
    const QString astral = QStringLiteral("ab😀c");
    QCOMPARE(cutCharacters(astral, 3), QStringLiteral("ab😀"));
    QCOMPARE(cutCharacters(astral, 2), QStringLiteral("ab"));
    // A limit beyond the length returns the text unchanged.
    QCOMPARE(cutCharacters(astral, 9), astral);
}

void tst_SepaDirectDebit::messageIdsAreUnique()
{
    // Three files in the same second, then two at 02:30 on the last Sunday of October: once in
    // summer time and an hour later, the clock turned back, in winter time.
    const QTimeZone madrid("Europe/Madrid");
    // Spain leaves summer time at 01:00 UTC that day: 00:30 UTC is 02:30 at two hours ahead, and
    // 01:30 UTC is 02:30 again at one hour ahead.
    const QDateTime summer = QDateTime(QDate(2026, 10, 25), QTime(0, 30), Qt::UTC).toTimeZone(madrid);
    const QDateTime winter = summer.addSecs(3600);
    // Confirms the premise: the two moments show the same local time, so identifiers made from
    // that alone would repeat.
    QCOMPARE(summer.time(), winter.time());
    QStringList msgIds;
    QStringList pmtInfIds;
    // The winter time comes before the summer one, so the identifiers must stay distinct even when
    // the clock given goes back an hour.
    for (const QDateTime &now : {presentation().now, presentation().now, presentation().now, winter, summer}) {
        SepaPresentation p = presentation();
        p.now = now;
        // One fixed date puts the three debits of a file in a single block, so five files give
        // exactly five PmtInfId values. December also lies after every time used in the loop.
        p.fechaCobro = QDate(2026, 12, 1);
        QDomDocument doc;
        QVERIFY(doc.setContent(SepaDirectDebit::build(p, marchDebits()), true));
        msgIds << texts(doc, QStringLiteral("MsgId"));
        pmtInfIds << texts(doc, QStringLiteral("PmtInfId"));
    }
    QCOMPARE(QSet<QString>(msgIds.cbegin(), msgIds.cend()).size(), 5);
    QCOMPARE(QSet<QString>(pmtInfIds.cbegin(), pmtInfIds.cend()).size(), 5);
}

// In both rows the German debtor must end up without a BIC, either because none was given or
// because the one given belongs to a Spanish bank.
void tst_SepaDirectDebit::bicOnlyWhereTheIbanIsNotEnough_data()
{
    QTest::addColumn<QString>("germanBic");
    QTest::newRow("no BIC") << QString();
    // The BIC of the Spanish bank the account replaced is another bank's.
    QTest::newRow("another country's BIC") << QStringLiteral("CAIXESBBXXX");
}

void tst_SepaDirectDebit::bicOnlyWhereTheIbanIsNotEnough()
{
    QFETCH(QString, germanBic);
    QList<SepaDebit> debits = marchDebits();
    // A Swiss account still needs its BIC in the file, so this debtor shows the opposite case to
    // the German one beside it.
    debits[1].numeroCuenta = QStringLiteral("CH93 0076 2011 6238 5295 7");
    debits[1].bic = QStringLiteral("UBSWCHZH80A");
    debits[2].bic = germanBic;
    const QByteArray xml = SepaDirectDebit::build(presentation(), debits);
    const QString problems = validate(xml);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    QDomDocument doc;
    QVERIFY(doc.setContent(xml, true));
    QVERIFY(texts(doc, QStringLiteral("BIC")).contains(QStringLiteral("UBSWCHZH80A")));
    // The German debtor: the IBAN is enough inside the European Economic Area.
    QCOMPARE(texts(doc, QStringLiteral("Id")).count(QStringLiteral("NOTPROVIDED")), 1);
    const QDomNodeList agents = doc.elementsByTagName(QStringLiteral("DbtrAgt"));
    QCOMPARE(agents.size(), 3);
    // The blocks run by date, so the German debit of 3 March is the last of the three. text()
    // joins the nested elements, so nothing but the placeholder may be inside the agent.
    QCOMPARE(agents.at(2).toElement().text(), QStringLiteral("NOTPROVIDED"));
}

// Each row holds one reason to refuse, and a piece of text the error must contain: usually the
// invoice key or the offending value, so that the user can find it.
void tst_SepaDirectDebit::refusals_data()
{
    QTest::addColumn<QList<SepaDebit>>("debits");
    QTest::addColumn<SepaPresentation>("presentation");
    QTest::addColumn<QString>("message");
    const SepaDebit good = marchDebits().first();
    // The altered invoice comes second, behind a good one, so a check that looked only at the
    // first debit would not pass.
    auto changed = [&good](auto change) {
        SepaDebit d = good;
        change(d);
        return QList<SepaDebit>{marchDebits().last(), d};
    };
    // The counterpart for faults of the presenter: the invoices stay good and one field of the
    // presentation changes.
    auto presented = [](auto change) {
        SepaPresentation p = presentation();
        change(p);
        return p;
    };
    const SepaPresentation rcur = presentation();
    const QList<SepaDebit> march = marchDebits();
    QTest::newRow("nothing ticked") << QList<SepaDebit>{} << rcur << "ninguna factura";
    QTest::newRow("draft") << changed([](SepaDebit &d) { d.key = QStringLiteral("Borr000004"); }) << rcur << "Borr000004";
    QTest::newRow("credit note") << changed([](SepaDebit &d) { d.totalCents = -12100; }) << rcur << "-121.00";
    QTest::newRow("zero") << changed([](SepaDebit &d) { d.totalCents = 0; }) << rcur << "26FA000001";
    // 10,000,000,000 cents are 100000000.00 euros; the amount needs more than 32 bits, and the
    // message shows it with a point and without grouping.
    QTest::newRow("too large") << changed([](SepaDebit &d) { d.totalCents = 10'000'000'000; }) << rcur << "100000000.00";
    // A domestic account becomes an IBAN only through its country code, so a country name with no
    // code stops the file, and the message quotes that name.
    QTest::newRow("domestic account, unknown country")
        << changed([](SepaDebit &d) {
               d.numeroCuenta = QStringLiteral("21000418450200051332");
               d.pais = QStringLiteral("Espana");
               d.paisCode.clear();
           })
        << rcur << "Espana";
    // The last digit is 8 instead of 9, so the check digits 79 no longer fit.
    QTest::newRow("invalid IBAN") << changed([](SepaDebit &d) { d.numeroCuenta = QStringLiteral("ES7921000813610123456788"); })
                                  << rcur << "ES7921000813610123456788";
    // OOFF is missing from this list because it makes its own mandate. A mandate of blanks counts
    // as none.
    for (const char *seq : {"FRST", "RCUR", "FNAL"}) {
        QTest::addRow("%s without stored mandate", seq)
            << changed([](SepaDebit &d) { d.mandateId = QStringLiteral("  "); })
            << presented([seq](SepaPresentation &p) { p.seqTp = QString::fromLatin1(seq); }) << "26FA000001";
    }
    // References are matched letter by letter by the banks: refused, never changed.
    QTest::newRow("mandate outside the characters")
        << changed([](SepaDebit &d) { d.mandateId = QStringLiteral("MANDATO Nº 7/2024"); }) << rcur << "MANDATO Nº 7/2024";
    QTest::newRow("mandate ending in a slash") << changed([](SepaDebit &d) { d.mandateId = QStringLiteral("M-7/"); }) << rcur << "M-7/";
    QTest::newRow("mandate longer than 35")
        << changed([](SepaDebit &d) { d.mandateId = QString(36, QLatin1Char('M')); }) << rcur << QString(36, QLatin1Char('M'));
    // The one-off identifier starts with the customer code, so a character banned in references
    // comes in through it, although the stored mandate is fine.
    QTest::newRow("one-off mandate from a customer code with &")
        << changed([](SepaDebit &d) { d.clienteId = QStringLiteral("C&A"); })
        << presented([](SepaPresentation &p) { p.seqTp = QStringLiteral("OOFF"); }) << "26FA000001";
    QTest::newRow("invoice key outside the characters") << changed([](SepaDebit &d) { d.key = QStringLiteral("26FA_0001"); })
                                                        << rcur << "26FA_0001";
    // Names and dates a schema refuses.
    QTest::newRow("empty debtor name") << changed([](SepaDebit &d) { d.nombre = QStringLiteral("  "); }) << rcur << "26FA000001";
    // No character of this name has a counterpart in the bank's set, so nothing would be left to
    // write and it is treated like an empty name.
    QTest::newRow("debtor name without a Latin letter")
        << changed([](SepaDebit &d) { d.nombre = QStringLiteral("北京贸易"); }) << rcur << "26FA000001";
    QTest::newRow("empty presenter name") << march << presented([](SepaPresentation &p) { p.presentador = QStringLiteral(" "); })
                                          << "presentador";
    QTest::newRow("empty Fecha Pres.") << march << presented([](SepaPresentation &p) { p.fechaPresentacion = QDate(); })
                                       << "Fecha Pres.";
    // Neither the invoice nor the presentation gives a date here, so there is no day to collect
    // on.
    QTest::newRow("no collection date") << changed([](SepaDebit &d) { d.fecha = QDate(); }) << rcur << "26FA000001";
    // The account field may hold several lines; with two accounts the choice is not made for the
    // user, and the message tells how many there are.
    QTest::newRow("two accounts, one per line")
        << changed([](SepaDebit &d) { d.numeroCuenta = QStringLiteral("ES7921000813610123456789\r\nES9121000418450200051332"); })
        << rcur << "factura 26FA000001 tiene 2 cuentas";
    // Collection dates a bank cannot meet.
    QTest::newRow("invoice date already gone") << changed([](SepaDebit &d) { d.fecha = QDate(2026, 2, 1); }) << rcur << "26FA000001";
    // The collection must fall after the presentation day; the same day is already refused.
    QTest::newRow("Fecha cobro on the presentation day")
        << march << presented([](SepaPresentation &p) { p.fechaCobro = QDate(2026, 2, 27); }) << "27/02/2026";
    // 4 March is after the clock's 27 February but before the presentation date of 5 March, and it
    // is the latter that counts.
    QTest::newRow("Fecha cobro before a later Fecha Pres.")
        << march << presented([](SepaPresentation &p) {
               p.fechaPresentacion = QDate(2026, 3, 5);
               p.fechaCobro = QDate(2026, 3, 4);
           })
        << "05/03/2026";
    // The creditor identifier.
    QTest::newRow("NIF with a wrong check character")
        << march << presented([](SepaPresentation &p) { p.presentadorNif = QStringLiteral("B12345675"); }) << "B12345675";
    QTest::newRow("empty NIF") << march << presented([](SepaPresentation &p) { p.presentadorNif.clear(); }) << "NIF";
    QTest::newRow("company country not in the table")
        << march << presented([](SepaPresentation &p) { p.paisCode.clear(); }) << "tabla de países";
    // A suffix has three characters, as in the valid 000; a longer one is refused rather than
    // shortened.
    QTest::newRow("suffix of 4") << march << presented([](SepaPresentation &p) { p.sufijo = QStringLiteral("0001"); }) << "0001";
    QTest::newRow("empty suffix") << march << presented([](SepaPresentation &p) { p.sufijo.clear(); }) << "sufijo";
    // Accounts that cannot be collected.
    QTest::newRow("Turkish IBAN") << changed([](SepaDebit &d) { d.numeroCuenta = QStringLiteral("TR330006100519786457841326"); })
                                  << rcur << "TR330006100519786457841326";
    QTest::newRow("Spanish account with wrong control digits")
        << changed([](SepaDebit &d) { d.numeroCuenta = QStringLiteral("2100 0418 46 0200051332"); }) << rcur << "2100 0418 46 0200051332";
    // Here the IBAN's own check digits do fit: raising the inner 45 to 46 adds 62 modulo 97, which
    // turns 91 into 29. Only the control digits of the Spanish account itself can reveal the
    // error.
    QTest::newRow("IBAN over a Spanish account with wrong control digits")
        << changed([](SepaDebit &d) { d.numeroCuenta = QStringLiteral("ES2921000418460200051332"); }) << rcur << "ES2921000418460200051332";
    // For Switzerland the IBAN alone is not enough, so a missing BIC is an error and not a
    // placeholder.
    QTest::newRow("Swiss account without BIC")
        << changed([](SepaDebit &d) { d.numeroCuenta = QStringLiteral("CH9300762011623852957"); d.bic.clear(); }) << rcur
        << "26FA000001";
    QTest::newRow("British account with a broken BIC")
        << changed([](SepaDebit &d) { d.numeroCuenta = QStringLiteral("GB82WEST12345698765432"); d.bic = QStringLiteral("WEST"); })
        << rcur << "WEST";
    // The number is well formed but its country is outside SEPA; the message must point to the
    // presenter and not to an invoice.
    QTest::newRow("creditor account outside SEPA")
        << march << presented([](SepaPresentation &p) { p.cuenta = QStringLiteral("TR330006100519786457841326"); }) << "presentador";
}

void tst_SepaDirectDebit::refusals()
{
    QFETCH(QList<SepaDebit>, debits);
    QFETCH(SepaPresentation, presentation);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("SEPA19.xml"));
    try {
        // The argument is evaluated first, so when build() throws, save() is never entered.
        SepaDirectDebit::save(file, SepaDirectDebit::build(presentation, debits));
        // Reached only when nothing was thrown; it records the failure and leaves the test
        // function.
        QFAIL("a file the bank would refuse was built");
    } catch (const SepaError &e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
    // A refusal must leave no file behind that could be sent to the bank by mistake.
    QVERIFY(!QFile::exists(file));
}

QTEST_GUILESS_MAIN(tst_SepaDirectDebit)
#include "tst_sepadirectdebit.moc"
