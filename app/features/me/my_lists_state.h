#pragma once
// The user's own lists on the Me screen. MyListsBlockState: the Library tab's
// "Created" block, fed the first page the Me screen loaded; it shows five
// lists, five more per "Show more" (fetching pages of 12 as needed) and
// pushes MyListsScreen for "Show all". MyListsScreenState: that page, which
// loads pages of 24 as the last screenful comes into view, creates lists and
// drops the ones deleted on their own page.
#include "app_export.h"
#include "content_api.h"
#include "me_screen_state.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <optional>

class QQuickItem;

namespace qv {

// The card values of a list of one's own (a ListCard's `item`).
QV_APP_EXPORT QVariantMap myListCard(const MyList &list);

class QV_APP_EXPORT MyListsBlockState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(MeScreenState *screen READ screen WRITE setScreen NOTIFY changed)
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY changed)
    // The Me screen has its first page (false: the "Loading…" card).
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
    Q_PROPERTY(qint64 total READ total NOTIFY changed)
    Q_PROPERTY(int shown READ shown NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // "Show more" and "Show all <total>" stand while fewer are shown than the total.
    Q_PROPERTY(bool moreButtons READ moreButtons NOTIFY changed)
    Q_PROPERTY(QString countLine READ countLine NOTIFY changed)

public:
    explicit MyListsBlockState(QObject *parent = nullptr);

    MeScreenState *screen() const { return m_screen; }
    void setScreen(MeScreenState *screen);
    QQuickItem *view() const { return m_view; }
    void setView(QQuickItem *view);
    bool loaded() const;
    QVariantList cards() const;
    qint64 total() const { return m_total; }
    int shown() const { return m_shown; }
    bool loading() const { return m_loading; }
    bool moreButtons() const;
    QString countLine() const;
    const QList<MyList> &items() const { return m_items; }
    bool hasMore() const { return m_hasMore; }

    // Five more lists, fetching the next page of 12 first when too few are held.
    Q_INVOKABLE void showMore();
    Q_INVOKABLE void showAll();
    Q_INVOKABLE void openCard(int index);
    // The same as showMore, for tests: completes when the lists are shown.
    QCoro::Task<> runShowMore();

Q_SIGNALS:
    void changed();

private:
    void adopt();
    QCoro::Task<> more();

    QPointer<MeScreenState> m_screen;
    QPointer<QQuickItem> m_view;
    QList<MyList> m_items;
    qint64 m_total = 0;
    bool m_hasMore = false;
    bool m_loading = false;
    int m_shown = 5;
    quint64 m_adopted = 0;
};

class QV_APP_EXPORT MyListsScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY changed)
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
    Q_PROPERTY(qint64 total READ total NOTIFY changed)
    // "<total> list(s)" when the total is above 0, else "".
    Q_PROPERTY(QString totalLine READ totalLine NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)
    // With nothing held and nothing loading: the line the page shows instead.
    Q_PROPERTY(QString emptyLine READ emptyLine NOTIFY changed)

public:
    static constexpr int kPage = 24;
    explicit MyListsScreenState(QObject *parent = nullptr);

    QQuickItem *view() const { return m_view; }
    void setView(QQuickItem *view);
    QVariantList cards() const;
    qint64 total() const { return m_total; }
    QString totalLine() const;
    bool loading() const { return m_loading; }
    bool hasMore() const { return m_hasMore; }
    QString emptyLine() const;
    bool failed() const { return m_error.has_value(); }
    const QList<MyList> &items() const { return m_items; }

    // The first page; a second call does nothing.
    Q_INVOKABLE void start();
    // The page scrolled: `nearEnd` when the last screenful is in view (or the
    // lists do not fill the page, where any movement counts).
    Q_INVOKABLE void scrolled(bool nearEnd);
    Q_INVOKABLE void createList();
    Q_INVOKABLE void openCard(int index);
    // A list gone: dropped by id, the total one lower (never below 0).
    void dropList(qint64 id);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> more();
    QCoro::Task<> runCreate();
    QCoro::Task<> runOpen(MyList list);

    QPointer<QQuickItem> m_view;
    bool m_started = false;
    QList<MyList> m_items;
    qint64 m_total = 0;
    bool m_hasMore = true;
    bool m_loading = false;
    std::optional<QString> m_error;
};

} // namespace qv
