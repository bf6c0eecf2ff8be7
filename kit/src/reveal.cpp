/*
 * Shows a child by fading it in while it rises into place, both driven by one progress value.
 */
#include "morvane/reveal.h"

#include <QtWidgets/QGraphicsOpacityEffect>

#include <algorithm>
#include <cmath>

namespace morvane {

Reveal::Reveal(QWidget* child, QWidget* parent) : QWidget(parent), _child(child) {
    child->setParent(this);
    setSizePolicy(child->sizePolicy());
    setProgress(0);
}

void Reveal::setProgress(double progress) {
    _progress = std::clamp(progress, 0.0, 1.0);
    if (_progress >= 1.0) {
        // Qt deletes the old effect here, so a fully shown child is painted directly, without an
        // opacity pass.
        setGraphicsEffect(nullptr);
    } else {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(this);
            setGraphicsEffect(effect);
        }
        effect->setOpacity(_progress);
    }
    _place();
}

void Reveal::_place() {
    // At progress 0.25 the child sits three quarters of kRise low.
    _child->setGeometry(0, static_cast<int>(std::lround((1.0 - _progress) * kRise)), width(), height());
}

} // namespace morvane
