#pragma once

#include <QPointer>
#include <QWidget>

class QAction;
class QActionGroup;
class QComboBox;
class QFontComboBox;
class QTextEdit;
class QToolBar;

namespace qv::data {
class DataSource;
}

// The record navigator behind the navigator bar: insert (at the end), edit, delete without
// confirmation, post and cancel on its data source's dataset.
class DBNavigator : public QObject
{
    Q_OBJECT
public:
    explicit DBNavigator(QObject *parent = nullptr);
    qv::data::DataSource *dataSource() const { return m_source; }
    void setDataSource(qv::data::DataSource *source) { m_source = source; }

    void append();
    void edit();
    void remove();
    void post();
    void cancel();

private:
    QPointer<qv::data::DataSource> m_source;
};

// A window never shown that lends its bars: the text-format bars ("Fuente", "Párrafo") to
// rich-text editors, and the record navigator ("DBNavigator") to the grids of XML memo fields.
// Borrowers move the bar's dock into their own window; the format dock comes back, hidden,
// when its editor is left.
class TFormQHelpers : public QWidget
{
    Q_OBJECT
public:
    explicit TFormQHelpers(QWidget *parent = nullptr);

    // The shared instance that rich-text fields use; with create, made (owned by the main
    // window, when there is one) when missing or when its format bar has gone.
    static TFormQHelpers *shared(bool create);

    // The format dock goes with the window it is lent to when that window is destroyed first.
    QPointer<QWidget> dxBarDockControlRTF;
    QWidget *dxBarDockControlDBNavigaror = nullptr;
    QToolBar *BarManagerBarFuente = nullptr;
    QToolBar *BarManagerBarParrafo = nullptr;
    QToolBar *BarManagerBar1 = nullptr;
    DBNavigator *dxBarDBNavigator = nullptr;

    QFontComboBox *dxBarComboFontName = nullptr;
    QComboBox *dxBarComboFontSize = nullptr;
    QComboBox *dxBarComboFontColor = nullptr;
    QAction *dxBarButtonBold = nullptr, *dxBarButtonItalic = nullptr, *dxBarButtonUnderline = nullptr;
    QAction *dxBarButtonAlignLeft = nullptr, *dxBarButtonCenter = nullptr, *dxBarButtonAlignRight = nullptr;
    QAction *dxBarButtonBullets = nullptr;
    QAction *dxBarDBNavInsert1 = nullptr, *dxBarDBNavEdit1 = nullptr, *dxBarDBNavDelete1 = nullptr;
    QAction *dxBarDBNavPost1 = nullptr, *dxBarDBNavCancel1 = nullptr;

    bool FUpdating = false;
    QTextEdit *editor() const { return m_editor; }

    // The floating format bar: called when an editor's selection changes.
    void qRTFPropertiesSelectionChange(QTextEdit *Editor);
    // The editor is left: the bar comes back here, hidden.
    void qRTFOnExit(QTextEdit *Editor);
    // Shows the selection's font, size, colour, styles, alignment and bullets without applying them.
    void showSelection();
    // Moves the navigator dock into `panel` (at its top) and binds it to `source`.
    void lendNavigator(QWidget *panel, qv::data::DataSource *source);

    void dxBarButtonBoldClick();
    void dxBarButtonItalicClick();
    void dxBarButtonUnderlineClick();
    void dxBarButtonAlignLeftClick(QAction *button);
    void dxBarButtonBulletsClick();
    void dxBarComboFontNameChange();
    void dxBarComboFontSizeChange();
    void dxBarComboFontSizeClick();
    void dxBarComboFontColorChange();
    void dxBarDBNavInsert1Click();

private:
    void createFormatBars();
    void createNavigatorBar();
    QAction *checkButton(QToolBar *bar, const char *name, const QString &caption, const QString &hint);
    void mergeFormat(const std::function<void(class QTextCharFormat &)> &change);
    void takeBack();

    QPointer<QTextEdit> m_editor;
    QActionGroup *m_alignment = nullptr;
};
