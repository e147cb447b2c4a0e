#include "platform/ui/readonlywait.h"

#include "platform/data/readonlyselect.h"
#include "platform/i18n/translate.h"

#include <QApplication>
#include <QEventLoop>
#include <QProgressDialog>

namespace qv::ui {

void installReadOnlyWait()
{
    qv::data::setReadOnlyWait([](QEventLoop &loop) {
        // Most reads end before the window would show: it appears only for a long one.
        constexpr int ShownAfterMs = 400;
        QProgressDialog progress(qv::i18n::tr("Consultando…"), qv::i18n::tr("Cancelar"), 0, 0, QApplication::activeWindow());
        progress.setObjectName(QStringLiteral("ReadOnlyProgress"));
        // Nothing else of the program runs meanwhile: the read's caller waits for it.
        progress.setWindowModality(Qt::ApplicationModal);
        progress.setMinimumDuration(ShownAfterMs);
        progress.setValue(0);
        QObject::connect(&progress, &QProgressDialog::canceled, &loop, &QEventLoop::quit);
        loop.exec();
    });
}

} // namespace qv::ui
