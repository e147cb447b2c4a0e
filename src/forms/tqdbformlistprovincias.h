#pragma once

#include <QWidget>

// The provinces list.
class TQDBFormListProvincias : public QWidget
{
    Q_OBJECT
public:
    explicit TQDBFormListProvincias(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("TQDBFormListProvincias"));
    }
};
