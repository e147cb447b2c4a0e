/*
 * Tests the translator behind qv::i18n::tr, and the message boxes and alerts that pass their texts
 * through it. The tests install the small table below, or no translator, and compare the text that
 * comes out. The translator is state shared by all of them, so cleanup() removes it after each
 * test, even one that stopped at a failed check.
 */
#include "platform/i18n/translate.h"
#include "platform/ui/alertwindow.h"
#include "support/scripteddialogs.h"

#include <QHash>
#include <QTest>
#include <QThread>

#include <atomic>

namespace {

// A small Spanish-to-English table standing in for the program's.
QString english(const QString &text)
{
    // The keys are whole templates with %1 and %2 still in them, so the lookup has to come before
    // arg(); a filled text would match no row.
    static const QHash<QString, QString> rows{
        {QStringLiteral("No se puede abrir %1: %2"), QStringLiteral("%1 cannot be opened: %2")},
        {QStringLiteral("Atención"), QStringLiteral("Warning")},
        {QStringLiteral("Datos guardados."), QStringLiteral("Data saved.")},
    };
    return rows.value(text, text);
}

} // namespace

class tst_Translate : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { qv::i18n::setTranslator(nullptr); }

    void identityUntilInstalled()
    {
        QCOMPARE(qv::i18n::tr("No se puede abrir %1: %2"), QStringLiteral("No se puede abrir %1: %2"));
        QCOMPARE(qv::i18n::tr(QStringLiteral("Año")), QStringLiteral("Año"));
    }

    void templateTranslatedBeforeFilling()
    {
        qv::i18n::setTranslator(english);
        QCOMPARE(qv::i18n::tr("No se puede abrir %1: %2").arg(QStringLiteral("cfg.ini"), QStringLiteral("permiso denegado")),
                 QStringLiteral("cfg.ini cannot be opened: permiso denegado"));
        // A text without a row stays Spanish.
        QCOMPARE(qv::i18n::tr("Sin traducción"), QStringLiteral("Sin traducción"));
        qv::i18n::setTranslator(nullptr);
        QCOMPARE(qv::i18n::tr("Atención"), QStringLiteral("Atención"));
    }

    void messageBoxesTranslateTitleAndText()
    {
        qv::i18n::setTranslator(english);
        qv::test::ScriptedDialogs dialogs;
        dialogs.answerMessage(QMessageBox::Ok);
        dialogs.answerMessage(QMessageBox::Yes);
        qv::ui::Dialogs::warning(nullptr, QStringLiteral("Atención"), QStringLiteral("Datos guardados."));
        // This text is already translated and filled, so it has no row of its own and passes
        // unchanged through the lookup in the box.
        qv::ui::Dialogs::question(nullptr, QStringLiteral("Atención"), qv::i18n::tr("No se puede abrir %1: %2").arg("a", "b"));
        QCOMPARE(dialogs.asked(), QStringList({QStringLiteral("Warning: Data saved."),
                                               QStringLiteral("Warning: a cannot be opened: b")}));
    }

    void alertsTranslateCaptionAndText()
    {
        qv::i18n::setTranslator(english);
        qv::ui::AlertManager manager;
        qv::ui::AlertWindow *alert = manager.show(QStringLiteral("Atención"), QStringLiteral("Datos guardados."));
        QCOMPARE(alert->caption(), QStringLiteral("Warning"));
        QCOMPARE(alert->text(), QStringLiteral("Data saved."));
        // The alert is deleted while its manager is still alive, since the manager goes only at
        // the end of the scope.
        delete alert;
    }

    void replacedWhileOtherThreadsTranslate()
    {
        std::atomic<bool> stop{false};
        std::atomic<int> wrong{0};
        QList<QThread *> threads;
        for (int i = 0; i < 4; ++i) {
            // The lambda holds stop and wrong by reference, so the wait() loop below must finish
            // before they go out of scope.
            threads << QThread::create([&] {
                while (!stop) {
                    const QString t = qv::i18n::tr("Atención");
                    // Both texts are right, as the translator may change at any moment. Misses are
                    // counted here and compared once on the test's own thread.
                    if (t != QStringLiteral("Atención") && t != QStringLiteral("Warning"))
                        ++wrong;
                }
            });
            threads.last()->start();
        }
        // Odd rounds install the table and even rounds an empty translator. Round 1999 is odd, so
        // the table stays installed until cleanup().
        for (int i = 0; i < 2000; ++i)
            qv::i18n::setTranslator(i % 2 ? qv::i18n::Translator(english) : qv::i18n::Translator());
        stop = true;
        for (QThread *t : threads) {
            t->wait();
            delete t;
        }
        QCOMPARE(wrong.load(), 0);
    }
};

QTEST_MAIN(tst_Translate)
#include "tst_translate.moc"
