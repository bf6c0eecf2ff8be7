/*
 * Shows a short message near the bottom of a host widget, fades it in, and fades it out again
 * after a while or on a press. The notice deletes itself when the fade-out ends. One animation,
 * _fade, serves both directions, and the dynamic property "leaving" marks a notice that is on its
 * way out.
 */
#include "morvane/notice.h"

#include "morvane/skin.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace morvane {

Notice* Notice::show(QWidget* host, const QString& text) {
    // deleteLater leaves the old notice alive until control returns to the event loop, so
    // replacing it from one of its own handlers is possible.
    if (Notice* old = current(host)) old->deleteLater();
    auto* notice = new Notice(host, text);
    // The static show of this class hides the inherited one, so the base method is named
    // explicitly.
    notice->QWidget::show();
    notice->raise();
    return notice;
}

// A notice that is fading out doesn't count as current, so the search passes over it.
Notice* Notice::current(const QWidget* host) {
    for (Notice* n : host->findChildren<Notice*>(Qt::FindDirectChildrenOnly))
        if (!n->property("leaving").toBool()) return n;
    return nullptr;
}

Notice::Notice(QWidget* host, const QString& text) : QWidget(host) {
    setObjectName(QStringLiteral("notice"));
    setAttribute(Qt::WA_NoMousePropagation);
    const GameSkin& skin = GameSkin::of(host);
    _label = new QLabel(text, this);
    _label->setWordWrap(true);
    _label->setAlignment(Qt::AlignCenter);
    _label->setTextInteractionFlags(Qt::NoTextInteraction);
    _label->setFont(skin.body(15, 500));
    QPalette palette = _label->palette();
    palette.setColor(QPalette::WindowText, skin.textColor);
    _label->setPalette(palette);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 12, 18, 12);
    layout->addWidget(_label);
    setAccessibleName(text);

    auto* opacity = new QGraphicsOpacityEffect(this);
    // Starts fully transparent so that the notice doesn't flash before the first tick.
    opacity->setOpacity(0);
    setGraphicsEffect(opacity);
    _fade.onTick([this, opacity] { opacity->setOpacity(_fade.value()); });
    // Runs at the end of both fades: a value of 0 means the notice has faded out, otherwise it has
    // just become fully visible.
    _fade.onFinished([this] {
        if (_fade.value() <= 0.0) {
            deleteLater();
        } else {
            setGraphicsEffect(nullptr); // fully shown: drawn plainly
        }
    });
    _fade.animateTo(1, kFadeMs);
    // The timer starts together with the fade-in, so kShowMs includes that time.
    _stay.start(kShowMs, [this] { dismiss(); });
    host->installEventFilter(this);
    _place();
}

QString Notice::text() const { return _label->text(); }

// The timer and a press can both lead here; the property makes later calls do nothing.
void Notice::dismiss() {
    if (property("leaving").toBool()) return;
    setProperty("leaving", true);
    _stay.stop();
    // setGraphicsEffect deletes the effect it replaces, and a fully shown notice has none left. A
    // new one is therefore made, starting at the current opacity, and the tick callback is set
    // again with the new pointer before the fade runs.
    auto* opacity = new QGraphicsOpacityEffect(this);
    opacity->setOpacity(_fade.value());
    setGraphicsEffect(opacity);
    _fade.onTick([this, opacity] { opacity->setOpacity(_fade.value()); });
    _fade.animateTo(0, kFadeMs);
}

// Keeps 16 pixels free on each side of a narrow host and 24 below. Wrapped text gets taller as the
// width shrinks, so the width is fixed first.
void Notice::_place() {
    const QWidget* host = parentWidget();
    const int width = std::min(kMaxWidth, host->width() - 32);
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                                     : sizeHint().height();
    setGeometry((host->width() - width) / 2, host->height() - height - 24, width, height);
}

bool Notice::eventFilter(QObject* watched, QEvent* event) {
    // Only observes the host: the event is passed on, and the host still handles its own resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize) _place();
    return QWidget::eventFilter(watched, event);
}

void Notice::paintEvent(QPaintEvent*) {
    const GameSkin& skin = GameSkin::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(skin.borderColor, 1));
    QColor fill = skin.dialogColor;
    fill.setAlphaF(0.96f);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

void Notice::mousePressEvent(QMouseEvent* event) {
    event->accept();
    dismiss();
}

} // namespace morvane
