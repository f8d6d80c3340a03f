/*
 * Shows that a request waits for an answer, by a ring over its button, a shared badge and a window
 * alert. `show` may be called again for the same request: it moves the ring if needed but doesn't
 * alert anew. `clear` undoes all three and also runs from the destructor. The badge depends on two
 * variables common to all instances, and `changeBadge` reports it only when its visible state
 * flips.
 */
#include "Sollerin/devices/HandoverAttention.h"

#include "platform/core/Lifetime.h"
#include "platform/core/Timer.h"
#include "platform/system/SystemConditions.h"
#include "platform/ui/Drawing.h"
#include "platform/ui/View.h"
#include "platform/ui/WindowAlert.h"

#include <QApplication>
#include <QPainter>
#include <numbers>

namespace sollerin {
namespace {

constexpr double pulseSeconds = 2.3;
constexpr double faintestOpacity = 0.32;

std::set<const HandoverAttention*> requests;
bool updatePending = false;

class Ring : public QWidget {
public:
    explicit Ring(QWidget* button)
        : QWidget(button)
    {
        setObjectName("Sollerin handover");
        setAttribute(Qt::WA_TransparentForMouseEvents);
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const bool still = SystemConditions::current().reduceMotion;
        // A raised cosine: at 0 s the swell is 0 and the opacity 0.32, at 1.15 s it is 1 and the
        // ring opaque, and at 2.3 s it is faint again.
        const double swell = (1 - std::cos(2 * std::numbers::pi * uptime() / pulseSeconds)) / 2;
        QPainter painter(this);
        const auto area = ui::beginDrawing(painter, this);
        painter.setOpacity(still ? 1 : std::lerp(faintestOpacity, 1.0, swell));
        ui::strokeRounded(painter, area.adjusted(2, 2, -2, -2), 9, QColor(89, 227, 204), 2);

        // Each paint asks for the next, so a ring that is off the screen costs nothing.
        next_.once(still ? 1000ms : 50ms, [this] { update(); });
    }

private:
    Timer next_;
};

void changeBadge(const std::function<void()>& change)
{
    // With an update pending, adding a request changes nothing visible, so no notice goes out.
    const bool before = HandoverAttention::badgeShown();
    change();
    if (HandoverAttention::badgeShown() != before)
        notify(HandoverAttention::badgeChanged);
}

} // namespace

bool HandoverAttention::State::begin(const QString& id)
{
    pending = id;
    // `lastShown` outlives `end`, so a request cleared and shown again isn't new. The sequence A,
    // B, A counts as new three times.
    return std::exchange(lastShown, id) != id;
}

HandoverAttention::HandoverAttention(std::chrono::milliseconds alertLife)
    : alertLife_(alertLife)
{
}

HandoverAttention::~HandoverAttention()
{
    clear();
}

void HandoverAttention::show(QWidget* button, const QString& requestID)
{
    if (requestID.isEmpty() || !button)
        return clear();

    const bool reduce = SystemConditions::current().reduceMotion;
    const bool active = QApplication::applicationState() == Qt::ApplicationActive;
    // `begin` stands first so that the id is recorded in every case; a request first seen while
    // the application was active doesn't raise an alert later.
    if (state_.begin(requestID) && !active && !reduce) {
        cancelAlert();
        if (const int token = windowAlert::request(button, alertLife_); token > 0)
            token_ = token;
    }
    changeBadge([this] { requests.insert(this); });

    // The ring is a child of its button and may already be gone with it; the guarded pointer is
    // then null and a new ring is made.
    if (!ring_ || ring_->parentWidget() != button) {
        delete ring_;
        ring_ = new Ring(button);
    }
    ring_->setGeometry(button->rect());

    if (!observer_) {
        observer_ = std::make_unique<SystemWatch>(SystemWatch::Callbacks{
            .conditionsChanged = [this](const SystemConditions& now) { reduceMotionChanged(now.reduceMotion); }});
    }
    reduceMotionChanged(reduce);
}

void HandoverAttention::reduceMotionChanged(bool reduce)
{
    if (reduce)
        cancelAlert();
}

void HandoverAttention::clear()
{
    observer_.reset();
    cancelAlert();
    delete ring_;
    state_.end();
    changeBadge([this] { requests.erase(this); });
}

void HandoverAttention::cancelAlert()
{
    if (const auto token = std::exchange(token_, std::nullopt))
        windowAlert::cancel(*token);
}

void HandoverAttention::setUpdateAvailable(bool available)
{
    changeBadge([available] { updatePending = available; });
}

bool HandoverAttention::badgeShown()
{
    return updatePending || !requests.empty();
}

} // namespace sollerin
