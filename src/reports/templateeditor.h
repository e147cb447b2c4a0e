#pragma once

#include <QByteArray>
#include <QDialog>
#include <QHash>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace qv::data {
class DataSet;
}

namespace qv::reports {

// The template editor: the template's XML source beside a live preview of its first page laid
// out with the report's own data. OK is offered only while the source is a valid template.
class TemplateEditor : public QDialog
{
    Q_OBJECT
public:
    TemplateEditor(const QByteArray &templateData, const QHash<QString, qv::data::DataSet *> &dataSets,
                   QWidget *parent = nullptr);

    QByteArray templateData() const;
    void setSource(const QString &xml);
    // The message of the last preview: empty when the source laid out.
    QString previewError() const { return m_error; }

private:
    void refresh();

    QHash<QString, qv::data::DataSet *> m_dataSets;
    QPlainTextEdit *m_source = nullptr;
    QLabel *m_preview = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_ok = nullptr;
    QTimer *m_timer = nullptr;
    QByteArray m_original;
    QString m_error;
};

} // namespace qv::reports
