#pragma once

#include "reports/templateproperties.h"

#include <QByteArray>
#include <QDialog>
#include <QHash>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QTimer;
class QTreeWidget;

namespace qv::data {
class DataSet;
}

namespace qv::reports {

// The template editor: the template's pages, bands and objects with the properties of the one
// selected, its XML source and a live preview of its first page laid out with the report's own
// data. A property edited in the grid is written into the XML and shown at once; OK is offered
// only while the source is a valid template.
class TemplateEditor : public QDialog
{
    Q_OBJECT
public:
    TemplateEditor(const QByteArray &templateData, const QHash<QString, qv::data::DataSet *> &dataSets,
                   QWidget *parent = nullptr);

    // The edited template; the very bytes it came from while its content is unchanged.
    QByteArray templateData() const;
    void setSource(const QString &xml);
    // The message of the last preview or property edit: empty when all went well.
    QString previewError() const { return m_error; }
    // Selects the element at `path` in the tree and shows its properties.
    void select(const TemplatePath &path);

private:
    void refresh();
    void fillTree(qv::report::ReportTemplate &report);
    void fillGrid();
    void propertyEdited(QTableWidgetItem *item);
    void setError(const QString &message);

    QHash<QString, qv::data::DataSet *> m_dataSets;
    QPlainTextEdit *m_source = nullptr;
    QLabel *m_preview = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_ok = nullptr;
    QTimer *m_timer = nullptr;
    QTreeWidget *m_tree = nullptr;
    QTableWidget *m_grid = nullptr;
    QByteArray m_original;
    QString m_error;
    TemplatePath m_selected;
    bool m_filling = false;
};

} // namespace qv::reports
