#pragma once

#include <QWidget>

// The newsletters list.
class TQDBFormListMailings : public QWidget
{
    Q_OBJECT
public:
    explicit TQDBFormListMailings(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("TQDBFormListMailings"));
    }
};
