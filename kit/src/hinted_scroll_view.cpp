#include "morvane/hinted_scroll_view.h"

#include "morvane/paint.h"
#include "morvane/skin.h"

#include <QtGui/QPainter>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace morvane {

namespace {

// The chevron: a rounded down arrow (28, accent) in a black circle at 35 % with padding 4.
class Chevron : public QWidget {
public:
    explicit Chevron(HintedScrollView* view) : QWidget(view), _view(view) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(HintedScrollView::kChevronSize, HintedScrollView::kChevronSize + HintedScrollView::kBob);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const double opacity = _view->chevronOpacity();
        if (opacity <= 0.001) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(opacity);
        const QRectF circle(0, _view->chevronBob(), HintedScrollView::kChevronSize,
                            HintedScrollView::kChevronSize);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 89));
        p.drawEllipse(circle);
        paintGlyph(p, Glyph::chevronDown, circle.adjusted(4, 4, -4, -4),
                   GameSkin::of(this).accent);
    }

private:
    HintedScrollView* _view;
};

// The content holder: centres the child vertically when it is shorter than the viewport.
class CentringHolder : public QWidget {
public:
    CentringHolder(QWidget* child, QMargins padding) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(padding);
        layout->setSpacing(0);
        layout->addStretch(1);
        layout->addWidget(child);
        layout->addStretch(1);
        setAutoFillBackground(false);
    }
};

} // namespace

HintedScrollView::HintedScrollView(QWidget* child, QMargins padding, QWidget* parent)
    : QScrollArea(parent), _child(child) {
    setWidget(new CentringHolder(child, padding));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // No focus stop of its own (it could show none): the layer around it scrolls it by keys.
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    makeTransparent(viewport());
    makeTransparent(widget());
    setStyleSheet(QStringLiteral(
        "QScrollArea{background:transparent;}"
        "QScrollBar:vertical{background:transparent;width:8px;margin:2px;}"
        "QScrollBar::handle:vertical{background:rgba(157,176,166,0.45);border-radius:2px;"
        "min-height:28px;}"
        "QScrollBar::add-line,QScrollBar::sub-line{height:0;}"
        "QScrollBar::add-page,QScrollBar::sub-page{background:transparent;}"));
    _chevron = new Chevron(this);
    _fade.onTick([this] { _chevron->update(); });
    _pulse.onTick([this] { _chevron->update(); });
    _fade.onFinished([this] {
        // The pulse runs only while the chevron can be seen.
        if (_fade.value() <= 0.0) _pulse.stop();
    });
    _pulse.setValue(1.0);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _recompute(); });
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        // After the frame that follows a change of the content's measurements.
        _afterFrame.start(0, [this] { _recompute(); });
    });
}

// The pulse runs its phase from 0 to 2 × kPulses − 1: up, down, up, ... ending up (bright, low),
// where it rests. A never-ending pulse kept the window repainting for as long as it was open.
double HintedScrollView::_pulsePhase() const {
    const double phase = _pulse.value();
    const double whole = std::floor(phase);
    const double part = phase - whole;
    return static_cast<long long>(whole) % 2 == 0 ? part : 1.0 - part;
}

double HintedScrollView::chevronOpacity() const {
    const double pulse = curves::easeInOut.transform(_pulsePhase());
    return _fade.value() * (0.35 + 0.65 * pulse);
}

double HintedScrollView::chevronBob() const {
    return kBob * curves::easeInOut.transform(_pulsePhase());
}

void HintedScrollView::_reserveStrip() {
    // The overflow as if no strip were kept, so keeping it cannot change the decision.
    const int overflow = verticalScrollBar()->maximum() - _strip;
    const int strip = overflow > kThreshold ? kStrip : 0;
    if (strip == _strip) return;
    _strip = strip;
    setViewportMargins(0, 0, 0, _strip);
    _placeChevron();
}

void HintedScrollView::_recompute() {
    _reserveStrip();
    const QScrollBar* bar = verticalScrollBar();
    const bool more = (bar->maximum() - bar->value()) > kThreshold;
    if (more == _moreBelow) return;
    _moreBelow = more;
    if (more) {
        _pulse.setValue(0);
        _pulse.animateTo(2 * kPulses - 1, (2 * kPulses - 1) * kPulseMs);
    }
    _fade.animateTo(more ? 1.0 : 0.0, kFadeMs);
    _chevron->update();
    emit moreBelowChanged(more);
}

void HintedScrollView::_placeChevron() {
    // In the strip under the viewport (the strip is there whenever the chevron can show).
    const QRect vp = viewport()->geometry();
    _chevron->move(vp.left() + (vp.width() - _chevron->width()) / 2, vp.bottom() + 1 + 2);
    _chevron->raise();
}

void HintedScrollView::resizeEvent(QResizeEvent* e) {
    QScrollArea::resizeEvent(e);
    _placeChevron();
    _afterFrame.start(0, [this] { _recompute(); });
}

void HintedScrollView::showEvent(QShowEvent* e) {
    QScrollArea::showEvent(e);
    _placeChevron();
    // After the first frame.
    _afterFrame.start(0, [this] { _recompute(); });
}

} // namespace morvane
