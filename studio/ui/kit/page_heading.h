// The heading that opens every library page: a small upper-cased eyebrow naming the page, a large title and a
// subtitle, stacked at the leading edge 7 points apart. Only a Latin eyebrow is spaced out. The page passes the three
// texts, already looked up; they are shown verbatim and wrap rather than being cut, never leaving a closing mark alone.
#pragma once

#include <QWidget>

class QLabel;

class PageHeading : public QWidget {
    Q_OBJECT

public:
    PageHeading(const QString& eyebrow, const QString& title, const QString& subtitle, QWidget* parent = nullptr);

    // The eyebrow in capitals by Unicode's full case mapping, whatever the locale; unchanged in scripts without case.
    static QString eyebrowText(const QString& eyebrow);

private:
    QLabel* eyebrow_;
    QLabel* title_;
    QLabel* subtitle_;
};
