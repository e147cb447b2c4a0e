#pragma once

#include <QWidget>

// The products list.
class TQDBFormListProductos : public QWidget
{
    Q_OBJECT
public:
    explicit TQDBFormListProductos(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("TQDBFormListProductos"));
    }
};
