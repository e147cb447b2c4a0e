/*
 * Runs a read that cannot end by itself and cancels it from the progress dialog. The read blocks
 * the test function, so a repeating timer looks for the visible dialog and clicks its one button.
 * openReadOnly() then has to throw, and both the error message and the dialog's label are checked.
 */
#include "databackend.h"

#include "platform/data/databaseerror.h"
#include "platform/data/query.h"
#include "platform/data/readonlyselect.h"
#include "platform/ui/readonlywait.h"

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

using namespace qv::data;

class tst_ReadOnlyWait : public QObject
{
    Q_OBJECT
private slots:
    void cancelStopsTheRead();
};

// A long read shows "Consultando…" with "Cancelar"; pressing it stops the read, which the caller
// learns as an error, never as a result.
void tst_ReadOnlyWait::cancelStopsTheRead()
{
    qv::test::DataBackend db(QStringLiteral("sqlite"));
    auto c = db.connect();
    qv::ui::installReadOnlyWait();
    // Takes the wait away again on every way out of the test, including the return inside QFAIL.
    const auto uninstall = qScopeGuard([] { setReadOnlyWait({}); });
    QString shown;
    QTimer press;
    connect(&press, &QTimer::timeout, this, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *progress = qobject_cast<QProgressDialog *>(w);
            if (!progress || !progress->isVisible() || progress->objectName() != QLatin1String("ReadOnlyProgress"))
                continue;
            shown = progress->labelText();
            const auto buttons = progress->findChildren<QPushButton *>();
            QCOMPARE(buttons.size(), 1);
            QCOMPARE(buttons.first()->text(), QStringLiteral("Cancelar"));
            buttons.first()->click();
        }
    });
    press.start(50);
    Query q(c.get());
    // The recursion has no stopping condition, so the count is never reached and only an
    // interruption can end the read.
    q.setSQL(QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT COUNT(*) FROM n"));
    try {
        openReadOnly(q, {.timeoutMs = 0});
        QFAIL("a cancelled read returned");
    } catch (const DatabaseError &e) {
        QCOMPARE(e.message(), QStringLiteral("Consulta cancelada."));
    }
    QCOMPARE(shown, QStringLiteral("Consultando…"));
}

QTEST_MAIN(tst_ReadOnlyWait)
#include "tst_readonlywait.moc"
