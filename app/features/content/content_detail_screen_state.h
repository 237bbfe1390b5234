/*
 * Holds the state behind the title page and offers it to QML, with a small singleton that shares
 * its layout rules. The record, similar titles, reviews and rating summary each sit in an optional
 * that is empty until filled, while coroutines do the loading for one id. Properties share a few
 * change signals, so whoever stores new state has to emit that group's signal or the bindings stay
 * stale. Invokable methods carry the user's actions back into C++.
 */
#pragma once
// ContentDetailScreenState: everything the title page knows and does. It loads
// the title record, the similar titles, the first and further review pages
// with the user's own review, the user's list membership and warms the stream
// catalogue once; it reloads a piece when the catalogue cache announces that
// its answer changed, starts streams, and turns the records into the values
// the page's sections show. ContentDetailScreen.qml only lays them out.
#include "app_export.h"
#include "detail_api.h"
#include "review_api.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariant>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>
#include <QtQml/QQmlParserStatus>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickItem>
#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <optional>

namespace qv {

// An enum class declared without a body has the underlying type int and is complete, so
// runToggle() can take it by value without its header. The definition has to keep int, or the two
// declarations conflict.
enum class Interaction;

// QObject has to stay the first base, as moc requires. Q_INTERFACES lets qobject_cast find
// QQmlParserStatus on the object.
class QV_APP_EXPORT ContentDetailScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)
    // An integer, or undefined for none.
    Q_PROPERTY(QVariant contentId READ contentIdValue WRITE setContentIdValue NOTIFY inputsChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY inputsChanged)
    Q_PROPERTY(QString backdropUrl READ backdropUrl WRITE setBackdropUrl NOTIFY inputsChanged)

    Q_PROPERTY(bool loaded READ loaded NOTIFY detailChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY detailChanged)
    Q_PROPERTY(QVariantMap record READ record NOTIFY detailChanged)
    Q_PROPERTY(QString heroKey READ heroKey NOTIFY detailChanged)

    Q_PROPERTY(bool similarLoaded READ similarLoaded NOTIFY similarChanged)
    Q_PROPERTY(QVariantList similar READ similarValues NOTIFY similarChanged)

    Q_PROPERTY(bool reviewsLoaded READ reviewsLoaded NOTIFY reviewsChanged)
    Q_PROPERTY(QVariantList visibleReviews READ visibleReviewValues NOTIFY reviewsChanged)
    Q_PROPERTY(bool reviewsShowMore READ reviewsShowMore NOTIFY reviewsChanged)
    Q_PROPERTY(bool loadingMoreReviews READ loadingMoreReviews NOTIFY reviewsChanged)
    Q_PROPERTY(QString reviewsCountText READ reviewsCountText NOTIFY reviewsChanged)
    Q_PROPERTY(int reviewSort READ reviewSortValue NOTIFY reviewsChanged)
    Q_PROPERTY(bool animateReviewsSize READ animateReviewsSize NOTIFY reviewsChanged)
    Q_PROPERTY(QVariantMap myReviewValues READ myReviewValues NOTIFY reviewsChanged)
    Q_PROPERTY(QVariantMap summaryValues READ summaryValues NOTIFY reviewsChanged)

    Q_PROPERTY(bool streaming READ streaming NOTIFY flagsChanged)
    Q_PROPERTY(bool inAnyList READ inAnyList NOTIFY flagsChanged)
    Q_PROPERTY(bool inWatchlist READ inWatchlist NOTIFY flagsChanged)
    Q_PROPERTY(bool watched READ watched NOTIFY flagsChanged)
    Q_PROPERTY(bool liked READ liked NOTIFY flagsChanged)

public:
    // How the page starts a stream; tests install one that counts.
    using StreamStarter = std::function<QCoro::Task<>(QQuickItem *context, qint64 contentId, QString backdropUrl,
                                                      QString title, std::optional<QString> seasonKey,
                                                      std::optional<int> episodeIndex, std::function<void()> onSettled)>;
    static void setStreamStarter(StreamStarter starter);

    explicit ContentDetailScreenState(QObject *parent = nullptr);
    ~ContentDetailScreenState() override;

    void classBegin() override {}
    // The QML engine calls this after the initial property values are in place, so the inputs can
    // be read together; at classBegin() they are not set yet. An object made in plain C++ gets no
    // such call from the engine.
    void componentComplete() override;
    // Starts the loads and the catalogue listener; once.
    void start();

    QQuickItem *view() const { return m_view; }
    void setView(QQuickItem *view);
    std::optional<qint64> contentId() const { return m_contentId; }
    // The QML side of contentId(): QML can express undefined in a QVariant but has no
    // std::optional, so the property goes through this pair while C++ code uses the typed one.
    QVariant contentIdValue() const;
    void setContentIdValue(const QVariant &value);
    void setContentId(std::optional<qint64> id);
    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QString backdropUrl() const { return m_backdropUrl; }
    void setBackdropUrl(const QString &url);

    const std::optional<ContentDetail> &detail() const { return m_detail; }
    bool loaded() const { return m_detail.has_value(); }
    // An error counts only while no record is held, so one stored beside a record does not turn
    // the page to its failed state. loaded() and failed() are never both true; both false means
    // there is neither a record nor an error yet.
    bool failed() const { return !m_detail && m_loadError != nullptr; }
    QVariantMap record() const { return m_recordValues; }
    QString heroKey() const;

    const std::optional<QList<SimilarItem>> &similar() const { return m_similar; }
    // Tells an answer from its content: an empty list that was answered gives true, an unset
    // optional gives false.
    bool similarLoaded() const { return m_similar.has_value(); }
    QVariantList similarValues() const;

    const std::optional<QList<ReviewItem>> &reviews() const { return m_reviews; }
    const std::optional<RatingSummary> &summary() const { return m_summary; }
    const MyReviewState &myReview() const { return m_myReview; }
    QVariantMap myReviewValues() const;
    QVariantMap summaryValues() const;
    bool reviewsLoaded() const { return m_reviews.has_value(); }
    bool reviewsCollapsed() const;
    QList<ReviewItem> visibleReviews() const;
    QVariantList visibleReviewValues() const;
    bool reviewsShowMore() const;
    bool reviewsHasMore() const { return m_reviewsHasMore; }
    bool reviewsExpanded() const { return m_reviewsExpanded; }
    bool loadingMoreReviews() const { return m_loadingMoreReviews; }
    QString reviewsCountText() const;
    ReviewSort reviewSort() const { return m_reviewSort; }
    // Passes the enum to QML as its number, matching the int setReviewSort() takes. Reordering the
    // ReviewSort values would change what a number used in QML means.
    int reviewSortValue() const { return int(m_reviewSort); }
    bool animateReviewsSize() const { return m_animateReviewsSize; }
    int reviewsRequest() const { return m_reviewsRequest; }

    bool streaming() const { return m_streaming; }
    bool catalogueWarmed() const { return m_catalogueWarmed; }
    int warmUps() const { return m_warmUps; }
    bool inAnyList() const { return m_inAnyList; }
    bool inWatchlist() const;
    bool watched() const;
    bool liked() const;

    // Actions of the page.
    Q_INVOKABLE void stream();
    // Completes, once, when the start settled or ended.
    QCoro::Task<> streamEpisode(QString seasonKey, int episodeIndex);
    Q_INVOKABLE void toggleInteraction(int kind);
    Q_INVOKABLE void editLists();
    Q_INVOKABLE void download();
    Q_INVOKABLE void share();
    Q_INVOKABLE void openTrailer();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void showMoreReviews();
    Q_INVOKABLE void setReviewSort(int sort);
    Q_INVOKABLE void clearAnimateReviewsSize();
    Q_INVOKABLE void openDirector(int index);
    Q_INVOKABLE void openActor(int index);
    Q_INVOKABLE void openStudioAt(int index);
    Q_INVOKABLE void openSimilar(int index);
    Q_INVOKABLE void back();
    Q_INVOKABLE void home();
    Q_INVOKABLE void search();
    Q_INVOKABLE void reloadReviews();

    // Layout rules of the sections, for the view and the tests.
    // {columns, cardWidth, visible, collapsible, hidden}
    Q_INVOKABLE static QVariantMap personGridLayout(double width, bool wide, int count, int maxRows);
    Q_INVOKABLE static int similarColumns(double width);
    Q_INVOKABLE static double stageHeight(double screenHeight, double topInset);
    Q_INVOKABLE bool plotOverflows(double width, double textScale) const;

Q_SIGNALS:
    void viewChanged();
    void inputsChanged();
    void detailChanged();
    void similarChanged();
    // Notifies nine properties at once, so even a change of loadingMoreReviews alone makes
    // bindings on visibleReviews read their list again.
    void reviewsChanged();
    void flagsChanged();

private:
    void load();
    // The id is taken by value, so it lives in the coroutine frame across suspensions.
    // setContentId() may run in the meantime, so the parameter, not m_contentId, says which title
    // an answer belongs to.
    QCoro::Task<> loadDetail(qint64 id);
    QCoro::Task<> loadSimilar(qint64 id);
    QCoro::Task<> loadReviews(qint64 id);
    QCoro::Task<> loadMoreReviews(qint64 id);
    QCoro::Task<> loadListMembership(qint64 id);
    // Takes the whole record by value: a reference to m_detail could dangle or show another title
    // if the record were replaced during a suspension.
    QCoro::Task<> runStream(ContentDetail record);
    QCoro::Task<> runToggle(Interaction kind, qint64 id);
    QCoro::Task<> runEditLists(qint64 id);
    void warmStreamCatalogue(const ContentDetail &record);
    void onCatalogue(const QString &path);
    QList<ReviewItem> mapReviews(const QList<ApiReview> &items, const MyReviewState &own) const;
    void setDetail(const ContentDetail &record);
    std::optional<qint64> pageId() const;

    // Not owned. QPointer turns null when the item is destroyed, so view() can become null without
    // a setView() call, and code that resumes after a suspension has to check it again.
    QPointer<QQuickItem> m_view;
    std::optional<qint64> m_contentId;
    QString m_title;
    QString m_backdropUrl;
    bool m_started = false;

    std::optional<ContentDetail> m_detail;
    // The QML form of m_detail, kept so that record() need not build the map on each read. Both
    // have to be replaced before detailChanged is emitted, or loaded() and record() would
    // disagree.
    QVariantMap m_recordValues;
    std::exception_ptr m_loadError;
    std::optional<QList<SimilarItem>> m_similar;
    std::optional<QList<ReviewItem>> m_reviews;
    std::optional<RatingSummary> m_summary;
    MyReviewState m_myReview;
    ReviewSort m_reviewSort = ReviewSort::top;
    bool m_reviewsHasMore = false;
    bool m_loadingMoreReviews = false;
    bool m_reviewsExpanded = false;
    bool m_animateReviewsSize = false;
    int m_reviewsRequest = 0;
    bool m_streaming = false;
    bool m_catalogueWarmed = false;
    int m_warmUps = 0;
    bool m_inAnyList = false;
};

// The layout rules of the page's sections for QML: DetailLayout.personGrid(...).
class QV_APP_EXPORT DetailLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit DetailLayout(QObject *parent = nullptr) : QObject(parent) {}
    // The rule stays in the static method of the page state; this forward lets QML call it without
    // a ContentDetailScreenState instance.
    Q_INVOKABLE QVariantMap personGrid(double width, bool wide, int count, int maxRows) const
    {
        return ContentDetailScreenState::personGridLayout(width, wide, count, maxRows);
    }
    Q_INVOKABLE int similarColumns(double width) const { return ContentDetailScreenState::similarColumns(width); }
    Q_INVOKABLE double stageHeight(double screenHeight, double topInset) const
    {
        return ContentDetailScreenState::stageHeight(screenHeight, topInset);
    }
};

// The values of a record the page's sections show.
QV_APP_EXPORT QVariantMap contentDetailValues(const ContentDetail &record);
// People with a repeated person id left out (people without an id all stay).
QV_APP_EXPORT QList<CreditedPerson> distinctPeople(const QList<CreditedPerson> &people);

} // namespace qv
