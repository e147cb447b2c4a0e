/*
 * Checks the bank account helpers in two ways: tables of chosen texts with their expected answers,
 * and a comparison with python-stdnum on random input. For the second, agreesWithStdnum builds
 * identifiers with the helpers, notes a verdict for each and sends the whole batch to
 * stdnumVerdicts, so the lines and the verdicts must stay in the same order. That slot needs
 * /usr/bin/python3 with the stdnum module and fails, rather than skips, without them.
 */
#include "core/services/bankhelpers.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

class tst_BankHelpers : public QObject
{
    Q_OBJECT

private slots:
    void removeEspecialChars();
    void mod97_data();
    void mod97();
    void validateIban_data();
    void validateIban();
    void sepaIban_data();
    void sepaIban();
    void validateCcc_data();
    void validateCcc();
    void swift();
    void agreesWithStdnum();

private:
    // Runs python-stdnum over the given lines: "iban <text>", "creditor <text>" or "ccc <text>", one answer a line.
    static QStringList stdnumVerdicts(const QStringList &lines);
};

void tst_BankHelpers::removeEspecialChars()
{
    QCOMPARE(RemoveEspecialChars(QStringLiteral("ES91 2100.0418-4502/0005*1332")), QStringLiteral("ES9121000418450200051332"));
}

void tst_BankHelpers::mod97_data()
{
    QTest::addColumn<QString>("digits");
    QTest::addColumn<int>("remainder");
    QTest::newRow("small") << "100" << 3;
    // The IBAN check in numbers: first the account, then the country with E as 14 and S as 28,
    // then the check digits 91. A valid IBAN leaves remainder 1.
    QTest::newRow("iban digits") << "210004184502000513321428" "91" << 1;
    QTest::newRow("far beyond 64 bits") << QString(60, QLatin1Char('9')) << 46;
    QTest::newRow("not digits") << "12a4" << -1;
    QTest::newRow("empty") << "" << -1;
}

void tst_BankHelpers::mod97()
{
    QFETCH(QString, digits);
    QFETCH(int, remainder);
    // No value becomes -1, which cannot be mistaken for a remainder, as those run from 0 to 96.
    QCOMPARE(Mod97(digits).value_or(-1), remainder);
}

void tst_BankHelpers::validateIban_data()
{
    QTest::addColumn<QString>("iban");
    QTest::addColumn<bool>("valid");
    QTest::newRow("valid with blanks") << "ES91 2100 0418 4502 0005 1332" << true;
    QTest::newRow("lower case") << "es9121000418450200051332" << true;
    QTest::newRow("one digit changed") << "ES91 2100 0418 4502 0005 1333" << false;
    // One text may hold several IBANs, one a line, ended by \r\n or \n, and a single bad line
    // makes the whole text invalid.
    QTest::newRow("two valid lines") << "ES91 2100 0418 4502 0005 1332\r\nDE89 3704 0044 0532 0130 00" << true;
    QTest::newRow("second line invalid") << "ES9121000418450200051332\nDE89370400440532013001" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("foreign character") << "ES91 2100 0418 4502 0005 133ñ" << false;
    QTest::newRow("too short") << "ES9" << false;
    // In this row and the next two the check digits 98, 48 and 54 do leave remainder 1, so only
    // the fixed length of the country's IBAN can turn them down.
    QTest::newRow("Spanish, a digit missing") << "ES98 2100 0418 4502 0005 133" << false;
    QTest::newRow("Spanish, a digit extra") << "ES48 2100 0418 4502 0005 1332 1" << false;
    QTest::newRow("German, a digit extra") << "DE54 3704 0044 0532 0130 001" << false;
    QTest::newRow("Norwegian, 15") << "NO93 8601 1117 947" << true;
    QTest::newRow("Maltese, 31") << "MT84 MALT 0110 0001 2345 MTLC AST0 01S" << true;
    QTest::newRow("British") << "GB82 WEST 1234 5698 7654 32" << true;
    QTest::newRow("outside SEPA") << "BR18 0036 0305 0000 1000 9795 493C 1" << true;
    QTest::newRow("no country") << "1291 2100 0418 4502 0005 1332" << false;
}

void tst_BankHelpers::validateIban()
{
    QFETCH(QString, iban);
    QFETCH(bool, valid);
    QCOMPARE(qValidateIBAN(iban), valid);
}

void tst_BankHelpers::sepaIban_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("iban");
    QTest::newRow("domestic") << "2100 0418 45 0200051332" << "ES9121000418450200051332";
    QTest::newRow("already an iban") << "ES9121000418450200051332" << "ES9121000418450200051332";
    // The check digits come out as 2 and need the leading zero, or the IBAN would be one character
    // short.
    QTest::newRow("check digits below ten") << "3954 4313 05 2691958339" << "ES0239544313052691958339";
}

void tst_BankHelpers::sepaIban()
{
    QFETCH(QString, account);
    QFETCH(QString, iban);
    const QString result = qSEPAIBAN(account, QStringLiteral("ES"));
    QCOMPARE(result, iban);
    QVERIFY(qValidateIBAN(result));
    QCOMPARE(result.size(), 24);
}

void tst_BankHelpers::swift()
{
    const auto lookup = [](const QString &bank) {
        return bank == QLatin1String("2100") ? QStringLiteral("CAIXESBBXXX") : QString();
    };
    // The bank code 2100 has to be found both at the front of a plain account and behind ES91 in
    // an IBAN. An unknown bank leaves its line blank instead of dropping it, so the answers stay
    // level with the accounts.
    QCOMPARE(qGetSWIFT(QStringLiteral("2100 0418 45 0200051332\nES9121000418450200051332\n9999 0000"), lookup),
             QStringLiteral("CAIXESBBXXX\r\nCAIXESBBXXX\r\n\r\n"));
    QCOMPARE(qGetSWIFT(QString(), lookup), QString());
}

void tst_BankHelpers::validateCcc_data()
{
    QTest::addColumn<QString>("ccc");
    QTest::addColumn<bool>("valid");
    QTest::newRow("valid with blanks") << "2100 0418 45 0200051332" << true;
    // Both weighted sums are multiples of 11, 143 for bank and branch and 264 for the account. 11
    // minus remainder 0 would be 11, which is written as the digit 0.
    QTest::newRow("valid, second digit 0") << "2077 0024 00 3102575766" << true;
    QTest::newRow("first control digit wrong") << "2100 0418 55 0200051332" << false;
    QTest::newRow("second control digit wrong") << "2100 0418 46 0200051332" << false;
    QTest::newRow("account digit changed") << "2100 0418 45 0200051333" << false;
    QTest::newRow("a digit missing") << "2100 0418 45 020005133" << false;
    QTest::newRow("letters") << "2100 0418 45 02000513A2" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_BankHelpers::validateCcc()
{
    QFETCH(QString, ccc);
    QFETCH(bool, valid);
    QCOMPARE(qValidateCCC(ccc), valid);
}

// The script unpacks line.split() into two names, so a value must not be empty or contain blanks.
// If Python does not start, or cannot import stdnum, the list comes back empty and the caller's
// size check fails.
QStringList tst_BankHelpers::stdnumVerdicts(const QStringList &lines)
{
    QProcess python;
    // check_country=False leaves out the national rules. With them a Spanish IBAN would also need
    // correct CCC control digits, which a random account rarely has.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral("import sys\n"
                                                       "from stdnum import iban\n"
                                                       "from stdnum.eu import at_02\n"
                                                       "from stdnum.es import ccc\n"
                                                       "for line in sys.stdin:\n"
                                                       "    kind, value = line.split()\n"
                                                       "    ok = iban.is_valid(value, check_country=False) if kind == 'iban' else ccc.is_valid(value) if kind == 'ccc' else at_02.is_valid(value)\n"
                                                       "    print('1' if ok else '0')\n")});
    if (!python.waitForStarted())
        return {};
    python.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
    // End of input is what ends the script's loop; without it Python would wait for more lines
    // until waitForFinished timed out.
    python.closeWriteChannel();
    python.waitForFinished();
    return QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void tst_BankHelpers::agreesWithStdnum()
{
    auto *random = QRandomGenerator::global();
    QStringList lines;
    QList<bool> ours;
    for (int i = 0; i < 150; ++i) {
        QString account;
        for (int d = 0; d < 20; ++d)
            account += QChar('0' + random->bounded(10));
        const QString iban = qSEPAIBAN(account, QStringLiteral("ES"));
        lines << QStringLiteral("iban ") + iban;
        ours << qValidateIBAN(iban);
        lines << QStringLiteral("ccc ") + account;
        ours << qValidateCCC(account);
        QString changed = iban;
        // Positions 4 to 23 are the account digits. The shift of 1 to 9 modulo 10 never gives the
        // same digit back: 7 with a draw of 4 becomes 7 + 1 + 4 = 12, so 2.
        const int at = 4 + random->bounded(20);
        changed[at] = QChar('0' + (changed[at].unicode() - '0' + 1 + random->bounded(9)) % 10);
        lines << QStringLiteral("iban ") + changed;
        ours << qValidateIBAN(changed);

        // Countries whose accounts are all digits, at their length and one digit off it.
        static const QList<QPair<QString, int>> countries{{"ES", 24}, {"DE", 22}, {"PT", 25}, {"BE", 16},
                                                          {"PL", 28}, {"NO", 15}, {"SE", 24}, {"AT", 20}};
        const auto &[country, length] = countries.at(random->bounded(int(countries.size())));
        QString digits;
        // For Germany, with length 22, n is 18 plus 0, 1 or 2, minus 1, so 17, 18 or 19 digits.
        for (int d = 0, n = length - 4 + random->bounded(3) - 1; d < n; ++d)
            digits += QChar('0' + random->bounded(10));
        const QString foreign = qSEPAIBAN(digits, country);
        lines << QStringLiteral("iban ") + foreign;
        ours << qValidateIBAN(foreign);

        QString nif = QChar('A' + random->bounded(26));
        for (int d = 0; d < 8; ++d)
            nif += QChar('0' + random->bounded(10));
        lines << QStringLiteral("creditor ") + qSEPABIC(nif, QStringLiteral("ES"), QStringLiteral("000"));
        ours << true;
    }
    lines << QStringLiteral("creditor ") + qSEPABIC(QStringLiteral("ES-B12.345.678"), QStringLiteral("ES"), QStringLiteral("ZZZ"));
    ours << true;
    const QStringList verdicts = stdnumVerdicts(lines);
    QCOMPARE(verdicts.size(), lines.size());
    // The size check above keeps at(i) in range. The input differs from run to run, so the failure
    // message carries the line that caused it.
    for (int i = 0; i < lines.size(); ++i)
        QVERIFY2((verdicts.at(i) == QLatin1String("1")) == ours.at(i), qPrintable(lines.at(i)));
    // mid(4) skips the country and the check digits, leaving the suffix ZZZ and the identifier
    // without its ES prefix, dash and dots.
    QCOMPARE(qSEPABIC(QStringLiteral("ES-B12.345.678"), QStringLiteral("ES"), QStringLiteral("ZZZ")).mid(4),
             QStringLiteral("ZZZB12345678"));
    // The check digits are those of the upper-case letters, so the identifier is written in them.
    QCOMPARE(qSEPABIC(QStringLiteral("b-12.345.678"), QStringLiteral("ES"), QStringLiteral("000")),
             QStringLiteral("ES97000B12345678"));
}

QTEST_GUILESS_MAIN(tst_BankHelpers)
#include "tst_bankhelpers.moc"
