#pragma once
// SearchOverlayState: what the search overlay shows and does. While the field
// is blank it offers the recent searches and the popular terms; while it holds
// text it searches 300 ms after the last change of text, cursor, selection or
// preedit, within a category, and drops every answer that is not for the
// newest text and category.
#include "app_export.h"
#include "search_data.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <functional>

class QQuickItem;

namespace qv {

class ClockTimer;

class QV_APP_EXPORT SearchOverlayState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The overlay (pages open from its window).
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    // The text trimmed is not empty: the panel shows results.
    Q_PROPERTY(bool searching READ searching NOTIFY textChanged)
    Q_PROPERTY(QString category READ category NOTIFY categoryChanged)
    Q_PROPERTY(QString categoryLabel READ categoryLabel NOTIFY categoryChanged)
    Q_PROPERTY(QString hint READ hint NOTIFY categoryChanged)
    // {name, label, icon} of every category, in menu order.
    Q_PROPERTY(QVariantList categories READ categories CONSTANT)
    Q_PROPERTY(bool menuOpen READ menuOpen NOTIFY menuOpenChanged)
    // No results yet: the skeleton shows.
    Q_PROPERTY(bool resultsPending READ resultsPending NOTIFY resultsChanged)
    Q_PROPERTY(QVariantList results READ results NOTIFY resultsChanged)
    Q_PROPERTY(int resultCount READ resultCount NOTIFY resultsChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY resultsChanged)
    Q_PROPERTY(int expandedIndex READ expandedIndex NOTIFY expandedIndexChanged)
    Q_PROPERTY(bool popularPending READ popularPending NOTIFY popularChanged)
    Q_PROPERTY(QStringList popular READ popular NOTIFY popularChanged)
    Q_PROPERTY(QStringList recent READ recent NOTIFY recentChanged)

public:
    static inline const QString kNothing = QStringLiteral("Nothing matched that.");
    static inline const QString kFailed = QStringLiteral("Couldn't reach search.");
    static constexpr int kDebounceMs = 300;

    // What opening a result calls; tests put their own in place (nullptr:
    // openFranchise and openContentDetail).
    using ResultOpener = std::function<void(QQuickItem *context, const SearchResult &result)>;
    static void setResultOpener(ResultOpener opener);

    explicit SearchOverlayState(QObject *parent = nullptr);
    ~SearchOverlayState() override;

    QQuickItem *view() const { return m_view; }
    void setView(QQuickItem *view);
    QString text() const { return m_text; }
    bool searching() const { return !m_text.trimmed().isEmpty(); }
    QString category() const { return m_category; }
    QString categoryLabel() const;
    QString hint() const;
    static QVariantList categories();
    // The content type a category sends; empty for "all".
    static QString contentTypeOf(const QString &category);
    bool menuOpen() const { return m_menuOpen; }
    bool resultsPending() const { return !m_hasResults; }
    QVariantList results() const;
    int resultCount() const { return int(m_results.size()); }
    QList<SearchResult> resultList() const { return m_results; }
    bool failed() const { return m_failed; }
    int expandedIndex() const { return m_expanded; }
    bool popularPending() const { return !m_hasPopular; }
    QStringList popular() const { return m_popular; }
    QStringList recent() const;
    // The tag of the newest request ("movie:dune").
    QString pendingTag() const { return m_pendingTag; }

    // The field changed (text, cursor, selection or preedit); `text` is its text.
    Q_INVOKABLE void typed(const QString &text);
    // The search key: remembers the text and searches at once.
    Q_INVOKABLE void submit();
    // A recent or popular term tapped: the field takes it.
    Q_INVOKABLE void replay(const QString &term);
    Q_INVOKABLE void retry();
    Q_INVOKABLE void toggle(int index);
    Q_INVOKABLE void openMenu();
    // The menu closed with a category name, or "" for no choice.
    Q_INVOKABLE void closeMenu(const QString &chosen);
    Q_INVOKABLE void openResult(int index);
    Q_INVOKABLE void removeRecent(const QString &term);
    Q_INVOKABLE void clearRecent();
    Q_INVOKABLE void close();

    QCoro::Task<> search();
    QCoro::Task<> loadPopular();

Q_SIGNALS:
    void viewChanged();
    void textChanged();
    void categoryChanged();
    void menuOpenChanged();
    void resultsChanged();
    void expandedIndexChanged();
    void popularChanged();
    void recentChanged();
    // The field is to show this text (a replayed term).
    void textReplaced(const QString &text);
    void closeRequested();

private:
    void setPending();
    void setExpanded(int index);
    void remember();

    QPointer<QQuickItem> m_view;
    QString m_text;
    QString m_category = QStringLiteral("all");
    bool m_menuOpen = false;
    QList<SearchResult> m_results;
    bool m_hasResults = false;
    bool m_failed = false;
    int m_expanded = -1;
    QString m_pendingTag;
    QStringList m_popular;
    bool m_hasPopular = false;
    ClockTimer *m_debounce = nullptr;
};

} // namespace qv
