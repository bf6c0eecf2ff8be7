/*
 * Gives layers that cover the window their keyboard behaviour. handleModalKey routes a key press
 * to scrolling, to dismissal or to the default button, focusNextWithin keeps Tab inside the layer,
 * and focusOpenedLayer chooses where the focus starts.
 */
#include "morvane/modal_keys.h"

#include "morvane/buttons.h"
#include "morvane/paint.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include <algorithm>

namespace morvane {

namespace {

bool isInside(const QWidget* widget, const QWidget* ancestor) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w == ancestor) return true;
    return false;
}

} // namespace

// Qt's focus chain is a ring through the whole window, so the walk skips widgets outside the layer
// and ends when it is back at the start. It returns true even when nothing else can take the
// focus; false would tell Qt that no widget was found.
bool focusNextWithin(QWidget* layer, bool next) {
    QWidget* start = QApplication::focusWidget();
    if (!start || !isInside(start, layer)) start = layer;
    QWidget* w = start;
    for (int guard = 0; guard < 1000; ++guard) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == start) break;
        if (w != layer && isInside(w, layer) && w->isVisible() && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return true;
}

void pressButton(QAbstractButton* button) {
    if (!button || !button->isEnabled()) return;
    if (auto* raised = qobject_cast<RaisedButton*>(button))
        raised->tap();
    else
        button->click();
}

void handleModalKey(QWidget* layer, QKeyEvent* e, QAbstractButton* defaultButton,
                    const std::function<void()>& dismiss) {
    // Accepted first so that an unused key doesn't travel on to the parent widgets.
    e->accept();
    switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        // The first visible area that has something to scroll gets the key. This comes before the
        // auto-repeat check, so holding an arrow key keeps scrolling.
        for (QAbstractScrollArea* area : layer->findChildren<QAbstractScrollArea*>())
            if (area->isVisible() && area->verticalScrollBar()->maximum() > 0) {
                QCoreApplication::sendEvent(area->verticalScrollBar(), e);
                break;
            }
        // The scroll bar may have marked the event as ignored, so it is accepted again.
        e->accept();
        return;
    default: break;
    }
    // Holding a key down dismisses or presses only once.
    if (e->isAutoRepeat()) return;
    const int key = e->key();
    if (key == Qt::Key_Escape || key == Qt::Key_Back) {
        if (dismiss) dismiss();
    } else if (key == Qt::Key_Space ||
               std::find(kDefaultButtonKeys.begin(), kDefaultButtonKeys.end(), key) != kDefaultButtonKeys.end()) {
        pressButton(defaultButton);
    }
}

// The Tab reason makes hasKeyboardFocus report the button as focused by keyboard. Otherwise the
// layer itself takes the focus, so key presses still reach it.
void focusOpenedLayer(QWidget* layer, QAbstractButton* defaultButton) {
    if (defaultButton && defaultButton->isVisible() && defaultButton->isEnabled() && keyboardInUse())
        defaultButton->setFocus(Qt::TabFocusReason);
    else
        layer->setFocus(Qt::OtherFocusReason);
}

} // namespace morvane
