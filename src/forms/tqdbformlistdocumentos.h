#pragma once

#include <QWidget>

// Documents attached to a record.
class TQDBFormListDocumentos : public QWidget
{
    Q_OBJECT
public:
    explicit TQDBFormListDocumentos(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("TQDBFormListDocumentos"));
    }
};
