#include "reports/templateeditor.h"

#include "platform/data/databaseerror.h"
#include "platform/i18n/translate.h"
#include "platform/report/report.h"
#include "platform/report/reporterror.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

namespace qv::reports {

TemplateEditor::TemplateEditor(const QByteArray &templateData, const QHash<QString, qv::data::DataSet *> &dataSets,
                               QWidget *parent)
    : QDialog(parent), m_dataSets(dataSets), m_original(templateData)
{
    setObjectName(QStringLiteral("FormTemplateEditor"));
    setWindowTitle(i18n::tr("Diseñar"));
    auto *layout = new QVBoxLayout(this);
    auto *split = new QSplitter(this);
    m_source = new QPlainTextEdit(split);
    m_source->setObjectName(QStringLiteral("MemoSource"));
    m_source->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_source->setFont(QFont(QStringLiteral("Monospace")));
    auto *scroll = new QScrollArea(split);
    m_preview = new QLabel;
    m_preview->setObjectName(QStringLiteral("ImagePreview"));
    scroll->setWidget(m_preview);
    scroll->setWidgetResizable(true);
    layout->addWidget(split, 1);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("LabelStatus"));
    m_status->setWordWrap(true);
    layout->addWidget(m_status);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setObjectName(QStringLiteral("ButtonAceptar"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("ButtonCancelar"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(400);
    connect(m_timer, &QTimer::timeout, this, &TemplateEditor::refresh);
    connect(m_source, &QPlainTextEdit::textChanged, m_timer, qOverload<>(&QTimer::start));
    m_source->setPlainText(QString::fromUtf8(templateData));
    refresh();
    resize(1200, 800);
}

QByteArray TemplateEditor::templateData() const
{
    const QByteArray text = m_source->toPlainText().toUtf8();
    // Unchanged text gives back the very bytes it came from.
    return text == QString::fromUtf8(m_original).toUtf8() ? m_original : text;
}

void TemplateEditor::setSource(const QString &xml)
{
    m_source->setPlainText(xml);
    m_timer->stop();
    refresh();
}

void TemplateEditor::refresh()
{
    m_error.clear();
    try {
        qv::report::Report report;
        report.loadFromData(m_source->toPlainText().toUtf8());
        for (auto it = m_dataSets.cbegin(); it != m_dataSets.cend(); ++it)
            report.bindDataSet(it.key(), it.value());
        const qv::report::PreparedReport prepared = report.prepare();
        if (!prepared.pages.isEmpty())
            m_preview->setPixmap(QPixmap::fromImage(prepared.pageImage(0, 72)));
    } catch (const qv::report::ReportError &e) {
        m_error = e.message();
    } catch (const qv::data::DatabaseError &e) {
        m_error = e.message();
    }
    m_status->setText(m_error);
    m_ok->setEnabled(m_error.isEmpty());
}

} // namespace qv::reports
