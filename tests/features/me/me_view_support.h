#pragma once
// The Settings tab in the client's own window: the shell under Xvfb, signed in
// through the test service, with the Me tab opened from the sidebar.
#include "me_test_support.h"
#include "../shell/shell_test_support.h"

#include "app_dialog.h"
#include "app_snack_bar.h"
#include "me_settings_tab_state.h"
#include "sessions_card_state.h"
#include "sign_in_methods_card_state.h"
#include "telegram_card_state.h"
#include "telegram_connect.h"
#include "url_opener.h"

#include <QtTest/QTest>

namespace qvtest {

// A service that is down answers every attempt the API client makes at a
// failed call (it tries three times), not only the first.
inline constexpr int kEveryAttempt = 3;

class MeViewFixture : public MeFixture {
protected:
    void TearDown() override
    {
        qv::AppSnackMessenger::instance()->hideCurrent();
        if (qv::AppDialogs::instance()->active())
            qv::AppDialogs::instance()->dismiss(true);
        qv::setUrlOpener({});
        MeFixture::TearDown();
    }
    void resetAll() override
    {
        MeFixture::resetAll();
        qv::TelegramConnect::resetForTest();
    }
    // Opens the Me tab and waits for the tab's first loads.
    QQuickItem *openMe(ShellWindow &w, bool waitForSessions = true)
    {
        if (!w.click(QStringLiteral("accountFooter"))) {
            ADD_FAILURE() << "no account footer";
            return nullptr;
        }
        // The hub opens on its Library tab; these tests need Settings.
        if (!w.waitFor([&] { return w.visibleItem(QStringLiteral("meTab_settings")) != nullptr; })
            || !w.click(QStringLiteral("meTab_settings"))) {
            ADD_FAILURE() << "no Settings tab button";
            return nullptr;
        }
        if (!w.waitFor([&] { return w.visibleItem(QStringLiteral("meSettingsTab")) != nullptr; })) {
            ADD_FAILURE() << "tab " << (w.state() ? w.state()->property("tab").toString().toStdString() : "?")
                          << " meScreen " << (w.find(QStringLiteral("meScreen")) != nullptr) << " tabs "
                          << w.findAll(QStringLiteral("meSettingsTab")).size();
            return nullptr;
        }
        QQuickItem *tab = w.visibleItem(QStringLiteral("meSettingsTab"));
        auto *tabState = this->tabState(w);
        w.waitFor([&] { return tabState->methodsKnown() || tabState->methodsFailed(); });
        if (waitForSessions) {
            auto *sessions = sessionsState(w);
            w.waitFor([&] { return sessions->loaded() || sessions->loadFailed(); });
        }
        w.settle(150);
        return tab;
    }
    qv::MeSettingsTabState *tabState(ShellWindow &w)
    {
        return w.visibleItem(QStringLiteral("meSettingsTab"))->property("tabState").value<qv::MeSettingsTabState *>();
    }
    qv::SessionsCardState *sessionsState(ShellWindow &w)
    {
        return w.find(QStringLiteral("sessionsCard"))->property("cardState").value<qv::SessionsCardState *>();
    }
    qv::SignInMethodsCardState *methodsState(ShellWindow &w)
    {
        return w.find(QStringLiteral("signInMethodsCard"))->property("cardState").value<qv::SignInMethodsCardState *>();
    }
    qv::TelegramCardState *telegramState(ShellWindow &w)
    {
        return w.find(QStringLiteral("telegramCard"))->property("cardState").value<qv::TelegramCardState *>();
    }
    static QString textOf(ShellWindow &w, const char *name)
    {
        QQuickItem *i = w.visibleItem(QString::fromLatin1(name));
        return i ? i->property("text").toString() : QStringLiteral("<hidden>");
    }
    static bool shows(ShellWindow &w, const char *name)
    {
        return w.visibleItem(QString::fromLatin1(name)) != nullptr;
    }
    // "kind|message|detail" of the snack bar on screen.
    static QString snack()
    {
        qv::AppSnackMessenger *m = qv::AppSnackMessenger::instance();
        return m->active() ? m->kindName() + u'|' + m->message() + u'|' + m->detail() : QString();
    }
    static bool waitSnack(ShellWindow &w, const QString &expected)
    {
        const bool seen = w.waitFor([&] { return snack() == expected; });
        if (!seen)
            ADD_FAILURE() << "snack: " << snack().toStdString() << " expected: " << expected.toStdString();
        qv::AppSnackMessenger::instance()->hideCurrent();
        w.settle();
        return seen;
    }
    // A tap on the barrier above a bottom sheet, which dismisses it.
    static void tapOutside(ShellWindow &w)
    {
        QTest::mouseClick(&w.window, Qt::LeftButton, {}, QPoint(20, 20));
        w.settle();
    }
    // Scrolls the Me tab so that the item is in view.
    static void reveal(ShellWindow &w, QQuickItem *item)
    {
        QQuickItem *scroller = w.visibleItem(QStringLiteral("meScroller"));
        if (!scroller || !item)
            return;
        const qreal y = item->mapToItem(scroller->property("contentItem").value<QQuickItem *>(), QPointF()).y();
        const qreal max = std::max<qreal>(0, scroller->property("contentHeight").toReal() - scroller->height());
        scroller->setProperty("contentY", std::clamp<qreal>(y - 40, 0, max));
        w.settle();
    }
    // Scrolls to the item and clicks it. The hub's parts above the tab load
    // on their own time and can push the item down after it was scrolled to,
    // so it is scrolled to again until it stands inside the window.
    static bool press(ShellWindow &w, const char *name)
    {
        const QString key = QString::fromLatin1(name);
        for (int i = 0; i < 20; ++i) {
            QQuickItem *item = w.visibleItem(key);
            reveal(w, item);
            if (item) {
                const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
                if (centre.y() >= 0 && centre.y() < w.window.height())
                    break;
            }
            w.settle(100);
        }
        return w.click(key);
    }
    static void typeInto(ShellWindow &w, QQuickItem *input, const QString &text)
    {
        input->forceActiveFocus();
        for (const QChar c : text)
            QTest::keyClick(&w.window, char(c.toLatin1()));
        w.settle();
    }
};

} // namespace qvtest
