/*
 * Keeps a stack of entries, each pairing a page with the promise its pusher waits on, and covers
 * changes of page with opacity fades. A push builds the page, finishes the routes it replaces,
 * stacks the new entry and fades it in; a pop takes the top entry off, finishes its promise with
 * the result and fades the page out. The stack changes at once while hiding and deletion wait for
 * the end of the fade, so during a transition a page can still be visible without being on the
 * stack.
 */
#include "pages/navigator.h"

#include "crash/crash_reporter.h"
#include "engine/game_settings.h"

#include <QtWidgets/QGraphicsOpacityEffect>

namespace dravel {

namespace {
Navigator* g_root = nullptr;
}

Page::Page(QWidget* parent) : QWidget(parent) {
    // Calling rebuild() through the signal reaches the subclass override, since it runs after
    // construction. Pages hidden under the top one are connected too.
    connect(&GameSettings::instance(), &GameSettings::changed, this, [this] { rebuild(); });
}

bool Page::isCurrent() const { return _mounted && _navigator && _navigator->top() == this; }

void Page::handleBack() {
    if (_navigator && isCurrent()) _navigator->pop();
}

// One running fade: the page's opacity follows the animation; at the end the effect is removed
// (a page at full opacity draws directly) and `done` runs.
struct Navigator::Fade {
    QPointer<Page> page;
    morvane::ClockAnimation animation;
    std::function<void()> done;
};

Navigator::Navigator(RouteBuilder builder, QWidget* parent)
    : QWidget(parent), _builder(std::move(builder)) {}

Navigator::~Navigator() {
    if (g_root == this) g_root = nullptr;
    _fades.clear();
    // The window is going away: routes still awaited are cancelled, so no continuation runs
    // against pages that are being torn down with it.
    for (Entry& entry : _stack) {
        if (entry.page) entry.page->_mounted = false;
        if (!entry.promise) continue;
        // Cancel comes before finish: finishing first would start the continuations before the
        // cancellation could stop them.
        entry.promise->future().cancel();
        entry.promise->finish();
        entry.promise.reset();
    }
}

Navigator* Navigator::root() { return g_root; }
void Navigator::setRoot(Navigator* navigator) { g_root = navigator; }

QList<Page*> Navigator::pages() const {
    QList<Page*> result;
    for (const Entry& entry : _stack)
        if (entry.page) result << entry.page;
    return result;
}

Page* Navigator::top() const { return _stack.isEmpty() ? nullptr : _stack.last().page.data(); }

QStringList Navigator::routeNames() const {
    QStringList names;
    for (const Entry& entry : _stack)
        if (entry.page) names << entry.page->route().name;
    return names;
}

bool Navigator::transitioning() const {
    for (const auto& fade : _fades)
        if (fade->animation.isRunning()) return true;
    return false;
}

QFuture<QVariant> Navigator::push(const QString& name, const QVariant& arguments) {
    return pushAndRemove(name, arguments, Remove::none);
}

QFuture<QVariant> Navigator::pushAndRemove(const QString& name, const QVariant& arguments,
                                           Remove remove) {
    const RouteSettings settings{name, arguments};
    Page* page = _builder(settings);
    page->_route = settings;
    page->_navigator = this;
    page->_mounted = true;
    page->setParent(this);
    page->setGeometry(rect());

    // The routes that go: unmounted at once (their awaited steps stop), deleted after the fade.
    QList<QPointer<Page>> leaving;
    // With three routes on the stack, clear keeps 0 and removes three, keepFirst keeps 1 and
    // removes two, and none keeps 3, so the loop does not run.
    const qsizetype keep = remove == Remove::clear ? 0 : remove == Remove::keepFirst ? 1 : _stack.size();
    while (_stack.size() > keep) {
        Entry entry = _stack.takeLast();
        if (entry.page) {
            // Cleared before _finish(), so a continuation started by the promise already sees the
            // page as unmounted.
            entry.page->_mounted = false;
            leaving << entry.page;
        }
        _finish(entry, {});
    }

    // The promise is shared because QPromise can be moved but not copied, while entries are copied
    // into the list.
    Entry entry{page, std::make_shared<QPromise<QVariant>>()};
    entry.promise->start();
    QFuture<QVariant> future = entry.promise->future();
    _stack.append(entry);
    page->show();
    page->raise();
    morvane::CrashReporter::addBreadcrumb(QStringLiteral("navigation"), name);
    emit routeChanged(name);

    _fade(page, 0.0, 1.0, kForwardMs, [this, leaving] {
        for (const QPointer<Page>& old : leaving)
            if (old) old->deleteLater();
        _showOnlyTop();
    });
    return future;
}

bool Navigator::pop(const QVariant& result) {
    if (_stack.size() <= 1) return false;
    Entry entry = _stack.takeLast();
    Page* below = top();
    if (below) {
        below->show();
        // The lower page was hidden once the push had faded in. It is shown again beneath the
        // leaving page, which then fades out to reveal it.
        if (entry.page) below->stackUnder(entry.page);
    }
    if (entry.page) entry.page->_mounted = false;
    _finish(entry, result);
    if (below) {
        morvane::CrashReporter::addBreadcrumb(QStringLiteral("navigation"), below->route().name);
        emit routeChanged(below->route().name);
    }
    QPointer<Page> leaving = entry.page;
    if (leaving) {
        _fade(leaving, 1.0, 0.0, kReverseMs, [leaving] {
            if (leaving) leaving->deleteLater();
        });
    }
    return true;
}

// The reset makes a second call for the same entry do nothing, so a promise gets one result.
void Navigator::_finish(Entry& entry, const QVariant& value) {
    if (!entry.promise) return;
    entry.promise->addResult(value);
    entry.promise->finish();
    entry.promise.reset();
}

void Navigator::_fade(Page* page, double from, double to, qint64 ms, std::function<void()> done) {
    auto fade = std::make_unique<Fade>();
    fade->page = page;
    fade->done = std::move(done);
    auto* effect = new QGraphicsOpacityEffect(page);
    effect->setOpacity(from);
    page->setGraphicsEffect(effect);
    Fade* raw = fade.get();
    raw->animation.setValue(from);
    raw->animation.onTick([raw] {
        if (!raw->page) return;
        if (auto* e = qobject_cast<QGraphicsOpacityEffect*>(raw->page->graphicsEffect()))
            e->setOpacity(raw->animation.value());
    });
    raw->animation.onFinished([this, raw] {
        if (raw->page) raw->page->setGraphicsEffect(nullptr);
        std::function<void()> then = std::move(raw->done);
        // Drop the finished fade (not from inside its own callback's storage).
        QMetaObject::invokeMethod(this, [this, raw] {
            std::erase_if(_fades, [raw](const auto& f) { return f.get() == raw; });
        }, Qt::QueuedConnection);
        if (then) then();
    });
    // The list owns the fade before the animation starts. The raw pointer in the callbacks stays
    // valid when the vector grows, because the unique_ptr moves and the Fade does not.
    _fades.push_back(std::move(fade));
    raw->animation.animateTo(to, ms);
}

void Navigator::_showOnlyTop() {
    // Pages under an opaque top page need not be painted.
    Page* current = top();
    for (const Entry& entry : _stack)
        if (entry.page && entry.page != current) entry.page->hide();
}

void Navigator::resizeEvent(QResizeEvent*) {
    // Goes through the children instead of the stack, so a popped page still fading out is resized
    // as well.
    for (QObject* child : children())
        if (auto* page = qobject_cast<Page*>(child)) page->setGeometry(rect());
}

} // namespace dravel
