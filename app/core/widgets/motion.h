#pragma once
// Small animations of the shared components, timed on the clock seam so that
// tests can step them with a virtual clock. Each object exposes its animated
// value as a property that QML binds to (an item's scale, a gradient's
// offset); a periodic frame tick moves it while a run is in progress and
// stops when it settles. All of them follow AppMotion's reduced-motion switch.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtQml/QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace qv {

class ClockTimer;

// A cubic Bezier easing curve from (0, 0) to (1, 1) with two control points.
struct QV_APP_EXPORT CubicCurve {
    double x1, y1, x2, y2;
    double transform(double t) const;
};

inline constexpr CubicCurve kPressCurve{0.22, 0.61, 0.36, 1.0};
inline constexpr CubicCurve kEaseOutCubic{0.215, 0.61, 0.355, 1.0};
inline constexpr int kFrameMs = 16;

// The shrink of a pressed thing: `scale` runs to `pressedScale` while
// `pressed` (and motion is not reduced), otherwise to 1, over 130 ms.
class QV_APP_EXPORT PressMotion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool pressed READ pressed WRITE setPressed NOTIFY pressedChanged)
    Q_PROPERTY(double pressedScale READ pressedScale WRITE setPressedScale NOTIFY pressedScaleChanged)
    Q_PROPERTY(double scale READ scale NOTIFY scaleChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)

public:
    static constexpr int kDurationMs = 130;

    explicit PressMotion(QObject *parent = nullptr);

    bool pressed() const { return m_pressed; }
    void setPressed(bool pressed);
    double pressedScale() const { return m_pressedScale; }
    void setPressedScale(double s);
    double scale() const { return m_scale; }
    bool running() const;

    // Moves the value to the clock's current time (the frame tick calls it).
    Q_INVOKABLE void sample();

Q_SIGNALS:
    void pressedChanged();
    void pressedScaleChanged();
    void scaleChanged();
    void runningChanged();

private:
    double target() const;
    void retarget();

    bool m_pressed = false;
    double m_pressedScale = 0.955;
    double m_scale = 1.0;
    double m_from = 1.0;
    double m_to = 1.0;
    qint64 m_startMs = 0;
    ClockTimer *m_tick;
};

// The pop of a two-state control. `t` runs linearly towards 1 (value on) or
// 0 (off) over `duration` ms, a flip in mid-run starting a new run of the
// full duration from where t is. The scale swells to 1 + amount when
// switching on and dips to 1 - amount / 2 when switching off, and settles at
// exactly 1; a flip in mid-pop continues from the scale shown at that moment.
// The value it has when it is created shows without a pop.
class QV_APP_EXPORT PopMotion : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(double amount READ amount WRITE setAmount NOTIFY amountChanged)
    Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY durationChanged)
    Q_PROPERTY(double t READ t NOTIFY tChanged)
    Q_PROPERTY(double scale READ scale NOTIFY scaleChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)

public:
    explicit PopMotion(QObject *parent = nullptr);

    bool value() const { return m_value; }
    void setValue(bool value);
    double amount() const { return m_amount; }
    void setAmount(double amount);
    int duration() const { return m_duration; }
    void setDuration(int ms);
    double t() const { return m_t; }
    double scale() const { return m_scale; }
    bool running() const;

    Q_INVOKABLE void sample();

    void classBegin() override { m_complete = false; }
    void componentComplete() override;

Q_SIGNALS:
    void valueChanged();
    void amountChanged();
    void durationChanged();
    void tChanged();
    void scaleChanged();
    void runningChanged();

private:
    void apply(double t);

    bool m_value = false;
    double m_amount = 0.09;
    int m_duration = 220;
    bool m_complete = true;

    double m_t = 0;
    double m_runFrom = 0;
    qint64 m_startMs = 0;
    double m_scale = 1.0;
    double m_lastProgress = 0;
    std::optional<double> m_carriedScale;
    double m_carriedProgress = 0;
    ClockTimer *m_tick;
};

// The sweep of the skeleton shimmer: `t` runs from 0 to 1 every `period` ms
// for as long as it is active and motion is not reduced.
class QV_APP_EXPORT ShimmerMotion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(int period READ period WRITE setPeriod NOTIFY periodChanged)
    Q_PROPERTY(double t READ t NOTIFY tChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)

public:
    explicit ShimmerMotion(QObject *parent = nullptr);

    bool active() const { return m_active; }
    void setActive(bool active);
    int period() const { return m_period; }
    void setPeriod(int ms);
    double t() const { return m_t; }
    bool running() const;

    Q_INVOKABLE void sample();

Q_SIGNALS:
    void activeChanged();
    void periodChanged();
    void tChanged();
    void runningChanged();

private:
    void update();

    bool m_active = true;
    int m_period = 1400;
    double m_t = 0;
    qint64 m_startMs = 0;
    ClockTimer *m_tick;
};

} // namespace qv
