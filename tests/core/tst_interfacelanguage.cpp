/*
 * Checks that texts leave the program in the language chosen with SetLocalize: messages passed
 * through qv::i18n::tr, service errors, message boxes, alerts and Qt's own dialogs, with number
 * formats besides. One data module, opened on a temporary folder, serves the whole run, so the
 * language is state that the tests share. The later tests turn from behaviour to data: they read
 * the shipped table and the program's sources as plain text and compare the two, so a missing row,
 * an empty cell or a lost placeholder fails here.
 */
#include "core/datamodulemain.h"
#include "core/localizer.h"
#include "core/standardtexttranslator.h"
#include "core/translationtable.h"
#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/i18n/translate.h"
#include "platform/net/smtpclient.h"
#include "platform/ui/alertwindow.h"
#include "platform/ui/dialogs.h"
#include "support/scripteddialogs.h"
#include "taxregister/codelists.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDirIterator>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <clocale>
#include <cstdio>

using namespace qv::core;

namespace {

// The shipped table's rows: Spanish text -> its cells, first line the column names.
struct ShippedRows
{
    QStringList columns;
    // Cells are kept as split, so a row may be shorter than columns; code that indexes a row by
    // column must allow for that.
    QList<QStringList> rows;
};

// Splits the tab-separated source directly rather than going through the lookup, so the checks on
// the rows do not depend on the code that serves them.
ShippedRows shippedRows()
{
    ShippedRows out;
    const QStringList lines = QString::fromUtf8(TranslationTable::shippedSource()).split(QLatin1Char('\n'));
    out.columns = lines.value(0).split(QLatin1Char('\t'));
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (!lines.at(i).isEmpty() && !lines.at(i).startsWith(QLatin1Char('#')))
            out.rows << lines.at(i).split(QLatin1Char('\t'));
    return out;
}

// The Spanish texts the program's sources pass to qv::i18n::tr as literals.
QStringList templatesInSources()
{
    // Matches a call whose whole argument is one or more adjacent string literals, each with an
    // optional u prefix, and an optional _s suffix. A call that passes a variable or an expression
    // does not match, so its text is not collected.
    static const QRegularExpression call(QStringLiteral(R"re(qv::i18n::tr\(\s*((?:u?"(?:[^"\\]|\\.)*"\s*)+)(?:_s)?\s*\))re"));
    static const QRegularExpression literal(QStringLiteral(R"re(u?"((?:[^"\\]|\\.)*)")re"));
    QStringList found;
    QDirIterator it(QStringLiteral(SRCDIR "/../../src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        // An unreadable file adds nothing to the list; the minimum count in
        // everyTemplateAndButtonTextHasItsRow guards against losing most of them.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString source = QString::fromUtf8(file.readAll());
        for (auto m = call.globalMatch(source); m.hasNext();) {
            QString text;
            // Joins adjacent literals as the compiler would: "No se " "pudo" becomes the single
            // text No se pudo.
            for (auto piece = literal.globalMatch(m.next().captured(1)); piece.hasNext();)
                text += piece.next().captured(1);
            // Only escaped quotes and backslashes are undone. A line break stays as the two
            // characters \n, which is how a row must spell it, since a real one would end the row.
            text.replace(QLatin1String("\\\""), QLatin1String("\"")).replace(QLatin1String("\\\\"), QLatin1String("\\"));
            found << text;
        }
    }
    return found;
}

} // namespace

class tst_InterfaceLanguage : public QObject
{
    Q_OBJECT
private:
    // Declared before m_dm and so destroyed after it: the folder outlives the data module that has
    // its translations open there.
    QTemporaryDir m_dir;
    std::unique_ptr<TDataModuleMain> m_dm;

private slots:
    void initTestCase()
    {
        m_dm = std::make_unique<TDataModuleMain>();
        // The path must be set before OpenTranslations. No table is built here, unlike in
        // tst_Localization, so the tests work with the texts the program ships.
        m_dm->sPath = m_dir.path();
        QString error;
        QVERIFY2(m_dm->OpenTranslations(&error), qPrintable(error));
    }

    // Qt Test runs this before each test function and data row. Tests that switch to Spanish do
    // not switch back, so the ones after them rely on it.
    void init() { m_dm->SetLocalize(QStringLiteral("English")); }

    // The row is looked up with its %1 still in place and the values go in afterwards. That is why
    // the value "disco lleno" stays Spanish inside the English sentence; filling first would give
    // a text that has no row.
    void templateTranslatedThenFilled()
    {
        QCOMPARE(qv::i18n::tr("No se pudo copiar %1 a %2: %3").arg(QStringLiteral("a.txt"), QStringLiteral("b.txt"),
                                                                    QStringLiteral("disco lleno")),
                 QStringLiteral("Could not copy a.txt to b.txt: disco lleno"));
        // Spanish again: the template itself.
        m_dm->SetLocalize(QStringLiteral("Español"));
        QCOMPARE(qv::i18n::tr("No se pudo iniciar el actualizador %1").arg(QStringLiteral("/opt/q")),
                 QStringLiteral("No se pudo iniciar el actualizador /opt/q"));
    }

    // The caller passes a real line break and gets one back, although a row of the table cannot
    // contain one.
    void lineBreakWrittenInTheTable()
    {
        QCOMPARE(qv::i18n::tr("Ha introducido valores incorrectos.\nPruebe con otros valores."),
                 QStringLiteral("You have entered wrong values.\nTry other values."));
    }

    // The fallback is the template itself, placeholder included, so arg still works: 7 lands in
    // the untranslated text.
    void missingRowFallsBackToSpanish()
    {
        QCOMPARE(qv::i18n::tr("Texto que ninguna fila traduce: %1").arg(7),
                 QStringLiteral("Texto que ninguna fila traduce: 7"));
    }

    void workerThreadsKeepSpanish()
    {
        QString onWorker;
        // The thread writes onWorker by reference, so it may be read only after wait has returned
        // true.
        std::unique_ptr<QThread> worker(QThread::create([&] { onWorker = qv::i18n::tr("El registro no existe."); }));
        worker->start();
        QVERIFY(worker->wait(10000));
        QCOMPARE(onWorker, QStringLiteral("El registro no existe."));
        // The same text on the main thread comes out in English, which shows that the row exists
        // and that the worker's Spanish is due to the thread, not to a missing row.
        QCOMPARE(qv::i18n::tr("El registro no existe."), QStringLiteral("The record does not exist."));
    }

    void serviceErrorsInEnglish()
    {
        qv::data::Connection closed;
        try {
            // The connection was never opened, so this must throw. If it returns, QFAIL on the
            // next line ends the test instead of letting it pass unnoticed.
            closed.execSQL(QStringLiteral("SELECT 1"));
            QFAIL("a closed connection ran a statement");
        } catch (const qv::data::DatabaseError &e) {
            QCOMPARE(e.message(), QStringLiteral("The database connection is not open."));
        }
        qv::net::MailMessage mail;
        mail.to << qv::net::MailAddress{QString(), QStringLiteral("a@example.test")};
        // Empty settings name no host. send reports that in the error field of its result rather
        // than by an exception.
        QCOMPARE(qv::net::SmtpClient::send({}, mail).error, QStringLiteral("No mail server is configured."));
    }

    void serviceErrorWithValuesInEnglish()
    {
        // A loopback port that refuses the connection: the failure names host and port.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        // Listening without a port number lets the system pick a free one. It is read before
        // close, because a closed server reports port 0.
        const int port = probe.serverPort();
        probe.close();
        qv::net::SmtpSettings settings;
        settings.host = QStringLiteral("127.0.0.1");
        settings.port = port;
        settings.timeoutMs = 5000;
        qv::net::MailMessage mail;
        mail.from = {QString(), QStringLiteral("b@example.test")};
        mail.to << qv::net::MailAddress{QString(), QStringLiteral("a@example.test")};
        const QString error = qv::net::SmtpClient::send(settings, mail).error;
        // Only the start is compared: what follows the last colon is the reason for the failed
        // connection, whose wording is not fixed here.
        QVERIFY2(error.startsWith(QStringLiteral("Error sending the mail through 127.0.0.1:%1: ").arg(port)),
                 qPrintable(error));
    }

    // The code 1110 selects the advice. The frame and the advice are translated, while the message
    // received with the code is passed through as it came.
    void agencyAdviceInEnglish()
    {
        QCOMPARE(verifactu::InformacionError(1110, QStringLiteral("NIF no censado")),
                 QStringLiteral("Error received: 1110\r\nNIF no censado\r\n\r\nRecommendations:\r\n"
                                "Check the customer's name and NIF to issue a corrective invoice\r\n"));
    }

    void messageBoxInEnglish()
    {
        QString title, text;
        QStringList buttons;
        // question blocks until the box is answered, so the answer is queued first. The timer
        // fires inside the box's own event loop, when the box is the active modal widget.
        QTimer::singleShot(0, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            title = box->windowTitle();
            text = box->text();
            for (QAbstractButton *b : box->buttons())
                buttons << b->text();
            // Ends the modal loop with No as its result, which is the answer compared below;
            // without it the test would hang on the open box.
            box->done(QMessageBox::No);
        });
        const auto answer = qv::ui::Dialogs::question(
            nullptr, QStringLiteral("Atención"), QStringLiteral("Hay una actualización pendiente. ¿Desea instalarla?"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::Save);
        QCOMPARE(answer, QMessageBox::No);
        QCOMPARE(title, QStringLiteral("Warning"));
        QCOMPARE(text, QStringLiteral("An update is pending. Do you want to install it?"));
        // Sorted so that the comparison does not depend on the order in which the box lists its
        // buttons.
        buttons.sort();
        QCOMPARE(buttons, QStringList({QStringLiteral("Cancel"), QStringLiteral("No"), QStringLiteral("Save"),
                                       QStringLiteral("Yes")}));
    }

    // The box is never shown: the button texts are already set when it is constructed, so the
    // language must be chosen before that.
    void messageBoxButtonsInSpanish()
    {
        m_dm->SetLocalize(QStringLiteral("Español"));
        QMessageBox box(QMessageBox::Question, QString(), QString(),
                        QMessageBox::Save | QMessageBox::Close | QMessageBox::Discard);
        QStringList buttons;
        for (QAbstractButton *b : box.buttons())
            buttons << b->text();
        buttons.sort();
        QCOMPARE(buttons, QStringList({QStringLiteral("Cerrar"), QStringLiteral("Descartar"), QStringLiteral("Guardar")}));
    }

    // The platform's own dialogs speak the interface language, and change with it.
    void platformDialogsInTheInterfaceLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("lookIn");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("Español") << "Español" << "Ver en:" << "Nombre de fichero:";
        QTest::newRow("English") << "English" << "Look in:" << "File name:";
    }
    void platformDialogsInTheInterfaceLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, lookIn);
        QFETCH(QString, fileName);
        // init has left English active, so going through Spanish makes the English row a real
        // change of language and not a repeated setting.
        m_dm->SetLocalize(QStringLiteral("Español"));
        m_dm->SetLocalize(language);
        QFileDialog dialog;
        // Needed for the labels looked up below: a native dialog would not show Qt's own widgets.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // The label is found by the object name Qt gives it. The & that marks a shortcut letter is
        // removed, as its place may differ between languages.
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("lookInLabel"))->text().remove(QLatin1Char('&')), lookIn);
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("fileNameLabel"))->text().remove(QLatin1Char('&')), fileName);
    }

    // Whatever the system's locale, the C library writes numbers in machine form, as the files
    // the libraries write from them must read.
    void machineNumbersUnderASpanishSystem()
    {
        // Puts the C library into a decimal comma, in which the snprintf below would write 1500,4.
        // setlocale returns null if the locale is missing, and the message then says so.
        QVERIFY2(std::setlocale(LC_NUMERIC, "es_ES.UTF-8"), "es_ES.UTF-8 is not installed (scripts/install-deps)");
        // Must come after setlocale: choosing the language is what has to bring the decimal point
        // back for the C library, while Qt's default locale becomes Spanish and writes 12.500,4.
        m_dm->SetLocalize(QStringLiteral("Español"));
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", 1500.4);
        QCOMPARE(QByteArray(text), QByteArray("1500.4"));
        QCOMPARE(QLocale().toString(12500.4, 'f', 1), QStringLiteral("12.500,4"));
    }

    void alertInEnglish()
    {
        m_dm->qShowMessage(QStringLiteral("No hay configuración de correo."));
        const auto alerts = m_dm->findChild<qv::ui::AlertManager *>(QStringLiteral("dxAlertWindowManagerGenerar"))
                                ->visibleAlerts();
        QVERIFY(!alerts.isEmpty());
        // The newest alert is taken to be the last in the list. Its caption is the program's name
        // and is not translated.
        QCOMPARE(alerts.last()->caption(), m_dm->sSoftware);
        QCOMPARE(alerts.last()->text(), QStringLiteral("There are no mail settings."));
        // The alerts are still on screen, so the test deletes them before the next one starts.
        qDeleteAll(alerts);
    }

    void offeredLanguagesAreServedOnEveryRow()
    {
        const QStringList offered = m_dm->OfferedLanguages();
        QCOMPARE(offered.first(), QStringLiteral("Español"));
        QVERIFY(offered.contains(QStringLiteral("English")));
        const ShippedRows shipped = shippedRows();
        // Spanish comes first and is skipped, as it is the language of the texts themselves and
        // needs no column.
        for (const QString &idioma : offered.mid(1)) {
            // An offered name and its column can differ: 中文 is served by the column Chinese. The
            // index must be above 0, since -1 means no such column and 0 is the Spanish one.
            const qsizetype column = shipped.columns.indexOf(LanguageInfo::of(idioma).name);
            QVERIFY2(column > 0, qPrintable(idioma));
            // value gives an empty string past the end of a row, so a row cut short fails like one
            // with an empty cell.
            for (const QStringList &row : shipped.rows)
                QVERIFY2(!row.value(column).isEmpty(), qPrintable(idioma + QStringLiteral(": ") + row.first()));
        }
        // A language of the configuration row that the table has no column for is not offered.
        for (const QString &idioma : {QStringLiteral("Català"), QStringLiteral("Deutsch"), QStringLiteral("Français"),
                                      QStringLiteral("中文"), QStringLiteral("日本語")})
            QCOMPARE(offered.contains(idioma), shipped.columns.contains(LanguageInfo::of(idioma).name));
    }

    void languageWithGapsNotOffered_data()
    {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("complete columns") << QByteArray("Native\tEnglish\tChinese\nNombre\tName\t名称\nSí\tYes\t是\n")
                                          << QStringList{QStringLiteral("Español"), QStringLiteral("English"),
                                                         QStringLiteral("中文")};
        // The Deutsch cell of Sí is empty. That single gap withdraws the whole language, although
        // Nombre is translated.
        QTest::newRow("one empty cell") << QByteArray("Native\tEnglish\tDeutsch\nNombre\tName\tName\nSí\tYes\t\n")
                                        << QStringList{QStringLiteral("Español"), QStringLiteral("English")};
        // A column without rows translates nothing, so English is not offered even though its
        // column exists.
        QTest::newRow("no rows") << QByteArray("Native\tEnglish\n") << QStringList{QStringLiteral("Español")};
    }

    void languageWithGapsNotOffered()
    {
        QFETCH(QByteArray, table);
        QFETCH(QStringList, offered);
        QTemporaryDir dir;
        const QString file = TranslationTable::fileName(dir.path());
        QString error;
        // The table is built into a folder of its own and opened from the file, so a data row
        // cannot see the table of the one before.
        QVERIFY2(TranslationTable::build(file, table, &error), qPrintable(error));
        TranslationTable t;
        QVERIFY2(t.open(file, &error), qPrintable(error));
        QCOMPARE(offeredLanguages(t), offered);
    }

    void translationsKeepTheirPlaceholders()
    {
        // A translation that drops a placeholder would show a message without its value.
        static const QRegularExpression placeholder(QStringLiteral("%\\d+"));
        // Returns a set, so order and repetition do not count: a translation may turn "%1 a %2"
        // into "%2 from %1". The pattern takes all the digits, which keeps %1 and %10 apart.
        const auto placeholdersOf = [](const QString &text) {
            QSet<QString> found;
            for (auto m = placeholder.globalMatch(text); m.hasNext();)
                found.insert(m.next().captured());
            return found;
        };
        const ShippedRows shipped = shippedRows();
        for (const QStringList &row : shipped.rows)
            for (qsizetype c = 1; c < row.size(); ++c)
                if (!row.at(c).isEmpty())
                    QVERIFY2(placeholdersOf(row.at(c)) == placeholdersOf(row.first()),
                             qPrintable(shipped.columns.value(c) + QStringLiteral(": ") + row.first()));
    }

    void everyTemplateAndButtonTextHasItsRow()
    {
        QSet<QString> natives;
        for (const QStringList &row : shippedRows().rows)
            natives.insert(row.first());
        QStringList templates = templatesInSources();
        // Guards the test itself: with a wrong source path or a pattern that no longer matches,
        // the list would be nearly empty and nothing could be missing.
        QVERIFY(templates.size() > 50);
        // Button texts do not appear as tr literals, so the Spanish side of the translator's own
        // list is added.
        for (const auto &[spanish, platformTexts] : StandardTextTranslator::sources())
            templates << spanish;
        QStringList missing;
        // Taken by value because the text is trimmed: " Total:" is looked for as "Total".
        for (QString text : templates) {
            // The lookup's own rules: one leading blank and one trailing colon are not part of the row.
            if (text.startsWith(QLatin1Char(' ')))
                text.remove(0, 1);
            if (text.endsWith(QLatin1Char(':')))
                text.chop(1);
            if (!natives.contains(text))
                missing << text;
        }
        // The gaps are gathered first, so one run names them all.
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("no row in idioma.tsv for: ") + missing.join(QStringLiteral(" | "))));
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so its moc output has to be included below
// for the test to link.
QTEST_MAIN(tst_InterfaceLanguage)
#include "tst_interfacelanguage.moc"
