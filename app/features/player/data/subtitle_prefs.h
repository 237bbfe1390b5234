#pragma once
// The viewer's subtitle and audio preferences: the ordered subtitle language
// list (kept in step with the account on the service), the code page for
// subtitle files that are not Unicode, the look of subtitles, the preferred
// audio language, the per-title subtitle delay and the dialogue-only switch;
// with the vocabulary the settings offer and the two rankings the track
// choice uses to compare a track's language with the list.
#include "app_export.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <optional>
#include <utility>

namespace qv {

// How subtitles look: size in logical pixels, opacity of the black box
// behind them, lift above their resting place, text colour.
struct QV_APP_EXPORT SubtitleStyle {
    Q_GADGET
    QML_VALUE_TYPE(subtitleStyle)
    Q_PROPERTY(double fontSize MEMBER fontSize)
    Q_PROPERTY(double backgroundOpacity MEMBER backgroundOpacity)
    Q_PROPERTY(double lift MEMBER lift)
    Q_PROPERTY(QColor color MEMBER color)
public:
    double fontSize = 34;
    double backgroundOpacity = 0.7;
    double lift = 0;
    QColor color = QColor::fromRgba(0xFFFFFFFFu);

    SubtitleStyle copyWith(std::optional<double> fontSize, std::optional<double> backgroundOpacity = std::nullopt,
                           std::optional<double> lift = std::nullopt,
                           std::optional<QColor> color = std::nullopt) const;
    bool operator==(const SubtitleStyle &other) const = default;
};

struct SubtitleColor {
    QString name;
    quint32 argb = 0;
};

// The nine subtitle colours, in display order.
QV_APP_EXPORT const QList<SubtitleColor> &subtitleColors();
// The nine code pages: (value, label), "auto" first.
QV_APP_EXPORT const QList<std::pair<QString, QString>> &subtitleCodepages();
// The languages subtitles are offered in (canonical codes).
QV_APP_EXPORT const QStringList &stockedSubtitleLanguages();
// (code, name) of the stocked languages, sorted by name.
QV_APP_EXPORT const QList<std::pair<QString, QString>> &subtitleLanguageOptions();

// The list used when nothing is stored: a stocked device language first,
// then "eng"; otherwise "eng" alone.
QV_APP_EXPORT QStringList seededSubtitleLanguages(const QString &deviceLanguage);
// The list with `code` put into one of three slots (the settings' pickers).
QV_APP_EXPORT QStringList subtitleLanguagesWith(const QStringList &languages, int slot, const QString &code);
// Index into `languages` of the first preferred code found there, or -1.
QV_APP_EXPORT int pickByLanguage(const QStringList &languages, const QStringList &preferred);
// The best position in `preferred` reached by one of `languages`; the
// length of `preferred` when none is.
QV_APP_EXPORT int bestLanguageRank(const QStringList &languages, const QStringList &preferred);
// Splits a stored or served list at ",": canonical codes, each once.
QV_APP_EXPORT QStringList parseSubtitleLanguageList(const QString &text);

class QV_APP_EXPORT SubtitleLanguagePrefs {
public:
    static QCoro::Task<QStringList> load();
    // Stores the list and, with push, sends it to the service. Pushes never
    // overlap: while one is in flight the newest list waits and goes out
    // when it ends (only when it differs from the one just sent).
    static QCoro::Task<> save(QStringList languages, bool push = true);
    // Reconciles the stored list with the account's copy. Never throws.
    static QCoro::Task<> syncFromServer();
    // The device's language code (the system locale's language).
    static QString deviceLanguage();
    // Tests: a device language other than the system's (empty: the system's).
    static void setDeviceLanguageForTest(const QString &language);
    // Tests: whether a push is still in flight or waiting.
    static bool pushIdle();
};

class QV_APP_EXPORT SubtitleCodepagePrefs {
public:
    static QCoro::Task<QString> load();
    static QCoro::Task<> save(QString value);
    static QString loadNow();
};

class QV_APP_EXPORT SubtitleStylePrefs {
public:
    static QCoro::Task<SubtitleStyle> load();
    static QCoro::Task<> save(SubtitleStyle style);
    static SubtitleStyle loadNow();
};

class QV_APP_EXPORT AudioLanguagePrefs {
public:
    static QCoro::Task<std::optional<QString>> load();
    static QCoro::Task<> save(QString code);
};

// The subtitle delay remembered per title, within -10..10 seconds.
class QV_APP_EXPORT SubtitleDelayMemory {
public:
    static double load(qint64 contentId);
    static void save(qint64 contentId, double seconds);
};

class QV_APP_EXPORT SubtitleDialoguePrefs {
public:
    static bool load();
    static void save(bool value);
};

} // namespace qv
