/*
 * Shows modal dialogs as a layer inside the host's window and reports each outcome through a
 * QFuture. showSkinnedDialog puts a DialogScrim over the window, has a builder callback make the
 * DialogPanel, then shows the scrim and gives it or a selected tile the focus. Buttons and tiles
 * end the dialog by calling close() on the scrim with a value; the scrim then hides, returns the
 * focus and finishes its promise. The ready-made dialogs differ in the panel they build and in how
 * a synchronous continuation turns the QVariant into their own result type.
 */
#include "morvane/dialogs.h"

#include "morvane/buttons.h"
#include "morvane/label_and_value.h"
#include "morvane/modal_keys.h"
#include "morvane/skin.h"
#include "morvane/table_strings.h"

#include <QtCore/QPointer>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsDropShadowEffect>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

namespace morvane {

namespace {

void setTextColor(QWidget* w, const QColor& color) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    w->setPalette(pal);
}

QLabel* makeLabel(const QString& text, const QFont& font, const QColor& color,
                  Qt::Alignment align = Qt::AlignHCenter) {
    return new TextLabel(text, font, color, align);
}

// A vertical scroll view as tall as its content (height-for-width), shrinking when the screen
// is too short.
class FitScrollArea : public QScrollArea {
public:
    explicit FitScrollArea(QWidget* content) {
        // Hands ownership of the content to the scroll area. It has to come before
        // makeTransparent(widget()), as widget() is null until then.
        setWidget(content);
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFocusPolicy(Qt::NoFocus);
        viewport()->setAutoFillBackground(false);
        makeTransparent(viewport());
        makeTransparent(widget());
        content->setAutoFillBackground(false);
        setStyleSheet(QStringLiteral(
            "QScrollArea{background:transparent;}"
            "QScrollBar:vertical{background:transparent;width:6px;margin:0;}"
            "QScrollBar::handle:vertical{background:rgba(157,176,166,0.5);border-radius:3px;"
            "min-height:24px;}"
            "QScrollBar::add-line,QScrollBar::sub-line{height:0;}"
            "QScrollBar::add-page,QScrollBar::sub-page{background:transparent;}"));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // With the two overrides below, this lets the panel's column ask how tall the content is
        // at the width it will really get.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        const QWidget* c = widget();
        if (!c) return 0;
        // Content that does not wrap has no height for a width, so its plain size hint stands in.
        return c->hasHeightForWidth() ? c->heightForWidth(w) : c->sizeHint().height();
    }
    QSize sizeHint() const override {
        const int w = widget() ? widget()->sizeHint().width() : 0;
        return {w, heightForWidth(w)};
    }
    // The low minimum is what lets the column squeeze this area on a short screen; the content
    // then scrolls while title and buttons keep their height.
    QSize minimumSizeHint() const override { return {0, 40}; }
};

// The dialog box: `dialogColor` fill, 1.5 border, radius 20.
class DialogBox : public QWidget {
public:
    DialogBox() = default;

protected:
    void paintEvent(QPaintEvent*) override {
        const GameSkin& s = GameSkin::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(s.dialogColor);
        p.setPen(QPen(s.borderColor, 1.5));
        // The pen is centred on the path, so insetting by half of its 1.5 width keeps the whole
        // stroke inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 20, 20);
    }
};

// The rounded close cross: icon 22 in `mutedText`, padding 11, round ink of radius 24.
class CloseCross : public InkButton {
public:
    explicit CloseCross(const QString& name) : InkButton(QString(), {}, nullptr) {
        setAccessibleName(name);
        setToolTip(name);
        setFixedSize(44, 44);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const GameSkin& s = GameSkin::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (inked()) {
            QColor ink = s.textColor;
            ink.setAlpha(isDown() ? 50 : 24);
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            // Radius 22 fills the 44 square exactly. The focus ring below uses 21, so its 1.5
            // stroke ends at 21.75 and is not cut off.
            p.drawEllipse(QRectF(rect()).center(), 22, 22);
        }
        if (hasKeyboardFocus(this)) {
            p.setPen(QPen(QColor(255, 255, 255, 200), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(rect()).center(), 21, 21);
        }
        paintGlyph(p, Glyph::close, QRectF(11, 11, 22, 22), s.mutedText);
    }
};

QGraphicsDropShadowEffect* dialogShadow(QObject* parent) {
    auto* effect = new QGraphicsDropShadowEffect(parent);
    effect->setColor(QColor(0, 0, 0, 128));
    effect->setOffset(0, 12);
    effect->setBlurRadius(30);
    return effect;
}

// The icon of the about panel: a circle of diameter 96, 2-wide accent border, green fill.
class AboutIcon : public QWidget {
public:
    explicit AboutIcon(const QImage& icon) : _icon(icon) {
        setFixedSize(96, 96);
        setAccessibleName(QStringLiteral("icon"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const GameSkin& s = GameSkin::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x5A, 0x83, 0x70));
        p.drawEllipse(r);
        // Without an image the green disc drawn above remains as the icon.
        if (!_icon.isNull()) {
            QPainterPath clip;
            clip.addEllipse(r);
            p.setClipPath(clip);
            p.drawImage(r, _icon);
            p.setClipping(false);
        }
        // The border comes after the image and with clipping off: the clip path runs along the
        // middle of this 2-wide stroke and would cut away its outer half.
        p.setPen(QPen(s.accent, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(r);
    }

private:
    QImage _icon;
};

} // namespace

// ---- DialogMessage ---------------------------------------------------------------------------

DialogMessage::DialogMessage(const QString& text, QWidget* parent)
    : QLabel(parent), _message(text) {
    const GameSkin& s = GameSkin::of(parent);
    setFont(s.body(15));
    setWordWrap(true);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The text is escaped before its newlines become line-break tags. In the other order the tags
    // would be escaped too and show up as text.
    setTextFormat(Qt::RichText);
    // Line height 1.35 through the rich-text block format.
    setText(QStringLiteral("<p style=\"line-height:135%; margin:0\">%1</p>")
                .arg(text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"))));
    setTextColor(this, s.mutedText);
    // The label's own text is now markup, so assistive tools get the plain message instead.
    setAccessibleName(text);
    setTextInteractionFlags(Qt::NoTextInteraction);
}

// ---- DialogPanel -----------------------------------------------------------------------------

DialogPanel::DialogPanel(const QString& title, QWidget* content, const QList<QWidget*>& actions,
                         std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), _title(title), _box(new DialogBox), _content(content) {
    const GameSkin& s = GameSkin::of(parent);
    // The panel is larger than the visible box by kOverhang on each side. That margin holds the
    // part of the close cross that sticks out of the box.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(kOverhang, kOverhang, kOverhang, kOverhang);
    outer->addWidget(_box);
    _box->setGraphicsEffect(dialogShadow(_box));

    auto* column = new QVBoxLayout(_box);
    column->setContentsMargins(22, 22, 22, 18);
    column->setSpacing(0);
    if (!title.isEmpty()) {
        QLabel* label = makeLabel(title, s.display(22, 900, 0.5), s.accent);
        label->setAccessibleName(title);
        // Padding both sides, not just the one under the cross, keeps the title centred.
        label->setContentsMargins(onClose ? 26 : 0, 0, onClose ? 26 : 0, 0);
        label->setObjectName(QStringLiteral("dialogTitle"));
        column->addWidget(label);
        column->addSpacing(16);
    }
    // The stretch of 1 makes the content the part that takes up spare height; title and actions
    // have none.
    if (content) column->addWidget(new FitScrollArea(content), 1);
    if (!actions.isEmpty()) {
        column->addSpacing(18);
        // Actions are stacked top to bottom in list order, so the confirm dialog shows its confirm
        // button above cancel. The column's spacing is 0, hence the explicit gaps.
        for (qsizetype i = 0; i < actions.size(); ++i) {
            if (i > 0) column->addSpacing(8);
            column->addWidget(actions[i]);
        }
    }
    if (onClose) {
        _closeButton = new CloseCross(TableStrings::of(parent).close);
        // A child of the panel, not of the box, and in no layout: it can overlap the box's corner,
        // and resizeEvent has to place it.
        _closeButton->setParent(this);
        // onClose is empty once moved into the lambda, so the title padding above, which tests it,
        // must be worked out first.
        connect(_closeButton, &QAbstractButton::clicked, this, [fn = std::move(onClose)] { fn(); });
    }
    setAccessibleName(title);
}

// Picks the box width first, then asks the column for its height at that width, and adds the
// overhang last. If the text wants 620 but the screen less its insets leaves 500, the box is 500
// high and the scroll area absorbs the missing 120. On tiny screens the floors of 120 and 80 win
// over the insets.
QSize DialogPanel::sizeFor(const QSize& screen) const {
    const int boxW = std::max(120, std::min(kMaxWidth, screen.width() - 2 * kSideInset));
    const int wanted = _box->layout()->heightForWidth(boxW);
    const int boxH = std::max(80, std::min(wanted, screen.height() - 2 * kEndInset));
    return {boxW + 2 * kOverhang, boxH + 2 * kOverhang};
}

void DialogPanel::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (_closeButton) {
        // Over the top right corner, 8 outside the box.
        _closeButton->move(width() - _closeButton->width(), 0);
        // The box is a sibling that covers the same corner, so the cross has to be above it to be
        // seen and clicked.
        _closeButton->raise();
    }
}

void DialogPanel::mousePressEvent(QMouseEvent* e) {
    // Outside the box counts as outside the dialog: let the scrim see it.
    if (!_box->geometry().contains(e->position().toPoint())) return e->ignore();
    // Accepting stops the press here. The matching release still travels up to the scrim, which
    // ignores it because no outside press was recorded.
    e->accept();
}

// ---- DialogScrim -----------------------------------------------------------------------------

DialogScrim::DialogScrim(QWidget* window)
    : QWidget(window), _window(window), _promise(std::make_shared<QPromise<QVariant>>()) {
    // The promise has to be started before a result is added to it.
    _promise->start();
    _future = _promise->future();
    setObjectName(QStringLiteral("DialogScrim"));
    setFocusPolicy(Qt::StrongFocus);
    // Promises Qt that paintEvent covers the whole rectangle, which both of its branches do. A
    // paint path that left gaps would show stale pixels.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Read before the dialog takes the focus, so that close() can give it back.
    _previousFocus = QApplication::focusWidget();
    if (window) {
        setGeometry(window->rect());
        window->installEventFilter(this);
    }
}

// Covers a scrim destroyed while still open, for example along with its window. Finishing with an
// invalid QVariant lets the continuations run; a promise dropped unfinished would cancel the
// future and skip them.
DialogScrim::~DialogScrim() {
    if (!_closed) {
        _closed = true;
        _promise->addResult(QVariant());
        _promise->finish();
    }
}

// Children are stacked in list order, so walking backwards meets the topmost scrim first. Closed
// ones are passed over because they remain children until their deferred deletion runs.
DialogScrim* DialogScrim::top(QWidget* window) {
    if (!window) return nullptr;
    const QObjectList kids = window->children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        auto* scrim = qobject_cast<DialogScrim*>(*it);
        if (scrim && !scrim->isClosed()) return scrim;
    }
    return nullptr;
}

void DialogScrim::captureBackdrop() {
    // With no window, or an empty one, the backdrop stays as it was; while it is null, paintEvent
    // fills with a flat colour.
    if (!_window || _window->width() <= 0 || _window->height() <= 0) return;
    // The window as it looks under this dialog: its background and every child below us.
    QImage full(_window->size(), QImage::Format_ARGB32_Premultiplied);
    full.fill(GameSkin::of(_window).backgroundGradient[1]);
    {
        QPainter p(&full);
        // Draws just the window itself, without children. Rendering the whole tree at once would
        // bring this scrim into its own backdrop, so the children follow one by one.
        _window->render(&p, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        for (QObject* obj : _window->children()) {
            // Stops at this scrim, which leaves out itself and whatever is stacked above it. An
            // open dialog underneath comes earlier in the list and is therefore part of the
            // picture.
            if (obj == this) break;
            auto* child = qobject_cast<QWidget*>(obj);
            // Hidden children are skipped, including a scrim that has closed but is not yet
            // deleted, and so are children that are windows of their own.
            if (!child || !child->isVisible() || child->isWindow()) continue;
            child->render(&p, child->pos(), QRegion(), QWidget::DrawChildren);
        }
    }
    // Blur at half size (sigma halves with it), then the saturation matrix.
    QImage half = full.scaled(full.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Both steps work on the half-size image, a quarter of the pixels; paintEvent stretches the
    // result back over the full area.
    gaussianBlur(half, kBlurSigma / 2);
    applyColorMatrix(half, kScrimColorMatrix);
    _backdrop = half;
    update();
}

// The panel is sized and placed before show(), so it appears in its final position. The explicit
// show() is needed because reparenting hides a widget.
void DialogScrim::setPanel(DialogPanel* panel) {
    _panel = panel;
    panel->setParent(this);
    captureBackdrop();
    layoutPanel();
    panel->show();
}

void DialogScrim::layoutPanel() {
    if (!_panel) return;
    const QSize size = _panel->sizeFor(this->size());
    // Centres the panel: 416 wide in an 800 wide scrim gives x = 192. The overhang is the same on
    // all sides, so the box is centred as well.
    _panel->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2),
                              size));
}

void DialogScrim::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!_backdrop.isNull())
        p.drawImage(rect(), _backdrop);
    else
        p.fillRect(rect(), GameSkin::of(this).backgroundGradient[1]);
    // Darkens either kind of background. Adding 0.5 rounds the alpha to the nearest whole number:
    // a fraction of 0.5 gives 127.5 + 0.5 = 128.
    p.fillRect(rect(), QColor(0, 0, 0, static_cast<int>(kDarken * 255 + 0.5)));
}

void DialogScrim::close(const QVariant& value) {
    // The first call wins. A second click or key press must not add another result to the finished
    // promise.
    if (_closed) return;
    _closed = true;
    hide();
    if (_window) _window->removeEventFilter(this);
    if (_previousFocus && _previousFocus->isVisible()) _previousFocus->setFocus(Qt::OtherFocusReason);
    // Deletion is deferred because close() usually runs inside the click handler of a button that
    // belongs to this scrim; deleting at once would destroy that button in mid-call.
    deleteLater();
    // Finished last: whoever awaits the dialog may open the next one right away.
    _promise->addResult(value);
    // The synchronous continuations run inside this call. By now the scrim is hidden and marked
    // closed, so top() skips it and a new dialog's backdrop leaves it out.
    _promise->finish();
}

void DialogScrim::dismiss() { close(QVariant()); }

void DialogScrim::mousePressEvent(QMouseEvent* e) {
    // The box's geometry is relative to the panel, hence the shift by the panel's position. A
    // press in the overhang around the box counts as outside, as does one with no panel set.
    _pressOutside = !_panel || !_panel->geometry().contains(e->position().toPoint()) ||
                    !_panel->box()->geometry().translated(_panel->pos()).contains(
                        e->position().toPoint());
    e->accept();
}

void DialogScrim::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
    // Where the press began decides, not where the release lands, so a drag from the box out onto
    // the scrim does not dismiss. Writing the flag after dismiss() works because deletion is only
    // scheduled.
    if (_pressOutside && _dismissible) dismiss();
    _pressOutside = false;
}

void DialogScrim::keyPressEvent(QKeyEvent* e) {
    // Space is the focused control's own (a choice tile, a switch); Return and Enter the dialog's.
    if (e->key() == Qt::Key_Space) return e->accept();
    // The callback tests _dismissible itself, so a dialog that must be answered stays open here
    // just as it does on an outside click.
    handleModalKey(this, e, _default, [this] {
        if (_dismissible) dismiss();
    });
}

bool DialogScrim::event(QEvent* e) {
    // Window shortcuts stay silent while the dialog is up: every key is the dialog's.
    if (e->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver the key as an ordinary press instead of
        // triggering a shortcut.
        e->accept();
        return true;
    }
    return QWidget::event(e);
}

bool DialogScrim::eventFilter(QObject* watched, QEvent* e) {
    if (watched == _window && e->type() == QEvent::Resize) {
        // The scrim is resized first because layoutPanel() centres within the scrim's own size.
        // The event is only observed; the window still gets it.
        setGeometry(_window->rect());
        captureBackdrop();
        layoutPanel();
    }
    return QWidget::eventFilter(watched, e);
}

// Qt hands a focus move up through the parents, so catching it here keeps it from reaching the
// window and its controls under the dialog.
bool DialogScrim::focusNextPrevChild(bool next) { return focusNextWithin(this, next); }

// ---- The ready-made dialogs ------------------------------------------------------------------

QFuture<QVariant> showSkinnedDialog(QWidget* host, const DialogBuilder& builder) {
    QWidget* window = host ? host->window() : nullptr;
    auto* scrim = new DialogScrim(window);
    // The builder runs here, once and before this function returns, so callers may capture their
    // parameters by reference. It must return a panel, since setPanel() uses it unchecked.
    DialogPanel* panel = builder(*scrim);
    scrim->setPanel(panel);
    scrim->show();
    scrim->raise();
    // First focus: the selected choice when there is one, else the scrim itself (Enter and
    // Escape work from there, and no focus ring shows before the first Tab).
    bool focused = false;
    for (ChoiceTile* tile : panel->findChildren<ChoiceTile*>()) {
        if (tile->selected()) {
            tile->setFocus(Qt::OtherFocusReason);
            focused = true;
            break;
        }
    }
    if (!focused) scrim->setFocus(Qt::OtherFocusReason);
    return scrim->result();
}

QFuture<void> showAppInfo(QWidget* host, const QString& title, const QString& message) {
    const TableStrings& ts = TableStrings::of(host);
    return showSkinnedDialog(host, [&](DialogScrim& route) {
               // route is the scrim that owns the button, so the reference stays valid for as long
               // as the button can be clicked.
               auto* ok = new PillButton(ts.ok, [&route] { route.close(QVariant()); });
               route.setDefaultButton(ok);
               return new DialogPanel(title, new DialogMessage(message), {ok});
           })
        .then(QtFuture::Launch::Sync, [](const QVariant&) {});
}

// Resolves to true only when the confirm button closes the dialog. Cancel sends false, while a
// dismissal or a destroyed scrim sends an invalid QVariant, which fails the type check and also
// becomes false.
QFuture<bool> showAppConfirm(QWidget* host, const QString& title, const QString& message,
                             const QString& confirmLabel) {
    const TableStrings& ts = TableStrings::of(host);
    return showSkinnedDialog(host, [&](DialogScrim& route) {
               auto* confirm =
                   new PillButton(confirmLabel, [&route] { route.close(true); }, true);
               auto* cancel = new TextButton(ts.cancel, [&route] { route.close(false); });
               route.setDefaultButton(confirm);
               return new DialogPanel(title, new DialogMessage(message), {confirm, cancel});
           })
        .then(QtFuture::Launch::Sync,
              [](const QVariant& v) { return v.typeId() == QMetaType::Bool && v.toBool(); });
}

// A click on a tile closes the dialog with that option's value, with no separate confirm step. The
// cross, a dismissal or a destroyed scrim gives an invalid QVariant, which callers can tell from a
// choice as long as no option uses one as its value.
QFuture<QVariant> showAppChoice(QWidget* host, const QString& title,
                                const QList<AppChoiceOption>& options, const QVariant& selected) {
    return showSkinnedDialog(host, [&](DialogScrim& route) {
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        for (const AppChoiceOption& option : options) {
            auto* tile = new ChoiceTile(option, option.value == selected);
            // The value is copied into the handler because the options list belongs to the caller
            // and may be gone by the time of the click.
            QObject::connect(tile, &QAbstractButton::clicked, tile,
                             [&route, value = option.value] { route.close(value); });
            layout->addWidget(tile);
        }
        return new DialogPanel(title, column, {}, [&route] { route.close(QVariant()); });
    });
}

QFuture<void> showAboutGame(QWidget* host, const QImage& icon, const QString& name,
                            std::function<void()> linkAction, const QString& versionLine,
                            const QString& linkText) {
    const TableStrings& ts = TableStrings::of(host);
    const GameSkin& s = GameSkin::of(host);
    return showSkinnedDialog(host, [&](DialogScrim& route) {
               auto* column = new QWidget;
               auto* layout = new QVBoxLayout(column);
               layout->setContentsMargins(0, 0, 0, 0);
               layout->setSpacing(0);
               layout->addSpacing(6);
               layout->addWidget(new AboutIcon(icon), 0, Qt::AlignHCenter);
               layout->addSpacing(14);
               layout->addWidget(makeLabel(name, s.display(21, 900), s.accent));
               layout->addSpacing(10);
               layout->addWidget(makeLabel(QString::fromUtf8(kAboutCredits), s.body(15, 600),
                                           s.textColor));
               layout->addSpacing(6);
               layout->addWidget(makeLabel(versionLine, s.body(14), s.mutedText));
               layout->addSpacing(14);
               // Moving the callback out of the parameter works because the builder runs once. The
               // link has no call to close(), so by itself it leaves the dialog open.
               auto* link = new TextButton(linkText, std::move(linkAction),
                                           TextButton::Style::link);
               link->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
               layout->addWidget(link, 0, Qt::AlignHCenter);
               auto* gotIt = new PillButton(ts.gotIt, [&route] { route.close(QVariant()); });
               route.setDefaultButton(gotIt);
               // The empty title makes the panel leave out its title row; the name is drawn in the
               // column, below the icon.
               return new DialogPanel(QString(), column, {gotIt});
           })
        .then(QtFuture::Launch::Sync, [](const QVariant&) {});
}

QFuture<GameplayChange> confirmGameplayChange(QWidget* host, bool hasSave,
                                              RunningGame runningGame) {
    const TableStrings& ts = TableStrings::of(host);
    // An online game is checked first and blocks the change whether or not there is a save; the
    // answer arrives once the notice is closed.
    if (runningGame == RunningGame::online) {
        return showAppInfo(host, ts.networkLockedTitle, ts.networkLockedMessage)
            .then(QtFuture::Launch::Sync, [] { return GameplayChange::blocked; });
    }
    // With neither a single-player game running nor a save there is nothing to lose, so the future
    // is ready at once and no dialog opens. Either one alone leads to the question below.
    if (runningGame != RunningGame::singlePlayer && !hasSave)
        return QtFuture::makeReadyFuture(GameplayChange::proceed);
    return showAppConfirm(host, ts.endGameTitle, ts.endGameMessage, ts.endGameConfirm)
        .then(QtFuture::Launch::Sync, [](bool confirmed) {
            return confirmed ? GameplayChange::proceedAndEndGame : GameplayChange::cancelled;
        });
}

// ---- ChoiceTile ------------------------------------------------------------------------------

ChoiceTile::ChoiceTile(const AppChoiceOption& option, bool selected, QWidget* parent)
    : InkButton(option.label, {}, parent), _option(option), _selected(selected) {
    setAccessibleDescription(option.description);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

namespace {
constexpr int kTileSide = 6, kTileVertical = 12, kRadio = 22, kRadioGap = 14, kSwatch = 22, kSwatchGap = 12;

// Where the label starts: after the radio mark and, when there is one, the swatch.
int textLeft(const AppChoiceOption& option) {
    // The label starts at 6 + 22 + 14 = 42, or at 42 + 22 + 12 = 76 with a swatch.
    return kTileSide + kRadio + kRadioGap + (option.swatch ? kSwatch + kSwatchGap : 0);
}
}

// Must use the same fonts, text width and gaps as paintEvent, or wrapped text gets cut off. At
// width 360 without a swatch the text has 360 - 42 - 6 = 312. A label 20 high alone gives max(20,
// 22) + 24 = 46; a description 16 high makes it 20 + 2 + 16 + 24 = 62.
int ChoiceTile::heightForWidth(int width) const {
    const GameSkin& s = GameSkin::of(this);
    // A negative width means none is known yet and counts as 360. The floor of 40 keeps the
    // wrapping usable in very narrow tiles.
    const int textW = std::max(40, (width < 0 ? 360 : width) - textLeft(_option) - kTileSide);
    const QFontMetrics lf(s.body(16, _selected ? 700 : 500));
    int h = lf.boundingRect(QRect(0, 0, textW, 10000), Qt::TextWordWrap, _option.label).height();
    if (!_option.description.isEmpty()) {
        const QFontMetrics df(s.body(13));
        h += 2 + df.boundingRect(QRect(0, 0, textW, 10000), Qt::TextWordWrap, _option.description)
                     .height();
    }
    return std::max(h, kRadio) + 2 * kTileVertical;
}

QSize ChoiceTile::sizeHint() const {
    const GameSkin& s = GameSkin::of(this);
    // Measured in the bold weight even when unselected, so the preferred width does not depend on
    // the selection. Text 300 wide with a swatch would need 76 + 300 + 6 = 382 and is capped at
    // 376, where it wraps.
    const QFontMetrics lf(s.body(16, 700));
    const QFontMetrics df(s.body(13));
    const int textW = std::max(lf.horizontalAdvance(_option.label),
                               df.horizontalAdvance(_option.description));
    const int w = std::min(376, textW + textLeft(_option) + kTileSide);
    return {w, heightForWidth(w)};
}

void ChoiceTile::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Down:
        // Goes through focusNextPrevChild, so inside a dialog the arrows move the focus by the
        // scrim's rules, like Tab.
        focusNextChild();
        return e->accept();
    case Qt::Key_Up:
        focusPreviousChild();
        return e->accept();
    default:
        InkButton::keyPressEvent(e);
    }
}

void ChoiceTile::paintEvent(QPaintEvent*) {
    const GameSkin& s = GameSkin::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (inked()) {
        QColor ink = _selected ? s.accent : s.textColor;
        ink.setAlpha(isDown() ? 36 : 16);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
    if (hasKeyboardFocus(this)) {
        p.setPen(QPen(QColor(255, 255, 255, 160), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
    }
    const int textX = textLeft(_option);
    const int textW = width() - textX - kTileSide;
    const QFont labelFont = s.body(16, _selected ? 700 : 500);
    const QFontMetrics lf(labelFont);
    const QRect labelRect =
        lf.boundingRect(QRect(textX, kTileVertical, textW, 10000), Qt::TextWordWrap, _option.label);
    // The radio mark sits level with the first line of the label.
    const double radioY = kTileVertical + (lf.height() - kRadio) / 2.0;
    paintGlyph(p, _selected ? Glyph::radioChecked : Glyph::radioUnchecked,
               QRectF(kTileSide, std::max<double>(kTileVertical, radioY), kRadio, kRadio),
               _selected ? s.accent : s.mutedText);
    if (_option.swatch) {
        p.setPen(QPen(QColor(255, 255, 255, 110), 1.2));
        p.setBrush(*_option.swatch);
        p.drawEllipse(QRectF(kTileSide + kRadio + kRadioGap, std::max<double>(kTileVertical, radioY),
                             kSwatch, kSwatch).adjusted(0.6, 0.6, -0.6, -0.6));
    }
    p.setFont(labelFont);
    p.setPen(_selected ? s.accent : s.textColor);
    p.drawText(QRect(textX, kTileVertical, textW, labelRect.height()),
               Qt::AlignLeft | Qt::TextWordWrap, _option.label);
    if (!_option.description.isEmpty()) {
        p.setFont(s.body(13));
        p.setPen(s.mutedText);
        // Starts below the wrapped label plus the gap of 2 that heightForWidth counted.
        p.drawText(QRect(textX, kTileVertical + labelRect.height() + 2, textW, 10000),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, _option.description);
    }
}

} // namespace morvane
