#pragma once

#include <QWidget>

// The payment-methods list.
class TQDBFormListFormasPago : public QWidget
{
    Q_OBJECT
public:
    explicit TQDBFormListFormasPago(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("TQDBFormListFormasPago"));
    }
};
