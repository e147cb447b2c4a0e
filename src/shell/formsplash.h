#pragma once

#include <QWidget>

class QLabel;

// The borderless window shown while the program starts.
class TFormSplash : public QWidget
{
    Q_OBJECT
public:
    explicit TFormSplash(QWidget *parent = nullptr);

    // The maker's web address shown at the lower right (deploy.ini [Maker] Site).
    static QString makerSite();

public slots:
    void Label2Click();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *m_site = nullptr;
};
