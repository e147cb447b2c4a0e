#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;

namespace qv::data {
class DataSource;
class Query;
}

// "SQL Admin": the debugging console over the program's connection. A SELECT runs as it is
// typed (once it holds a ";"), read-only, with a row cap and a time limit; any other statement
// runs only on "Ejecutar" after the user confirms it.
class TFormSQLAdmin : public QWidget
{
    Q_OBJECT
public:
    explicit TFormSQLAdmin(QWidget *parent = nullptr);

    // Limits of the read-only SELECTs.
    static constexpr int kRowCap = 10000;
    static constexpr int kTimeoutMs = 30000;

    QComboBox *cxComboBoxTable = nullptr;
    QPushButton *ButtonEjecutar = nullptr, *ButtonExportar = nullptr;
    // The buttons of the focused binary cell.
    QPushButton *ButtonSeleccionar = nullptr, *ButtonVer = nullptr, *ButtonVaciar = nullptr;
    QPlainTextEdit *cxMemoSQL = nullptr;
    QTableView *cxGridSQL = nullptr;
    QLineEdit *FindPanel = nullptr;
    QPlainTextEdit *cxDBMemoField = nullptr;
    QLabel *LabelEstado = nullptr;
    qv::data::Query *QuerySQL = nullptr;
    qv::data::DataSource *DataSourceSQL = nullptr;

    // "Ejecutar": a SELECT runs read-only; anything else after the confirmation.
    void ButtonEjecutarClick();
    // "Ver" on the focused cell of a binary column.
    void ButtonVerClick();
    // "Seleccionar": a chosen file becomes the focused binary value of the current row.
    void ButtonSeleccionarClick();
    // "Vaciar": the focused binary value of the current row becomes null.
    void ButtonVaciarClick();
    // The table names the picker offers, without the owner prefix.
    static QStringList shortNames(const QStringList &names);

private:
    void listTables();
    void cxMemoSQLChange();
    bool runSelect(const QString &sql);
    void runStatement(const QString &sql);
    void rebuildGrid();
    void cellFocused();
    void showStatus(const QString &text);
    void enableBinaryButtons(bool enabled);
    // Writes `value` into the focused column of the current row; false (said) when it cannot.
    bool writeFocused(const QVariant &value);

    QSortFilterProxyModel *m_filter = nullptr;
    QString m_focusedField; // the column of the cell last clicked; the record is the query's current one
};
