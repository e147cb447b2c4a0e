#pragma once

#include <QLineEdit>
#include <QPointer>

namespace qv::data {
class DataSource;
}

namespace qv::configuracion {

// A masked editor of a secret of the configuration row (SMTPPassword, FirmaCertificadoPassword).
// It shows the secret decrypted and writes every edit in the protected form: the clear text
// never reaches the row, so posting the row never stores it. A secret that cannot be protected
// is not written at all and the user is told.
class SecretEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit SecretEdit(QWidget *parent = nullptr);

    void setColumn(qv::data::DataSource *source, const QString &column);
    QString column() const { return m_column; }
    // Shows the stored secret again (after the row changed outside the editor).
    void showValue();
    // Stores `clearText` protected into the row; false, with the user told, when it cannot.
    bool storeSecret(const QString &clearText);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QPointer<qv::data::DataSource> m_source;
    QString m_column;
};

} // namespace qv::configuracion
