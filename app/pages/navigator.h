#pragma once
// The application's one navigator: a stack of pages addressed by route name, with fading
// transitions (a pushed page fades in over 200 ms, a popped one fades out over 150 ms, both on
// the shared clock).
//
//   push("/options", difficulty)        -> future of the value the page is popped with
//   pushAndRemove("/game", args, clear) -> every route below is removed
//   pushAndRemove("/", {}, keepFirst)   -> all but the bottom route are removed
//   pop(value)
//
// Pages are built by the route builder from a name and an argument; an unknown name is the
// builder's business (the application maps it to the main menu). Every page below the top stays
// alive (hidden), so an online table keeps running under a menu pushed over it.

#include "clock/animation.h"

#include <QtCore/QFuture>
#include <QtCore/QPointer>
#include <QtCore/QPromise>
#include <QtCore/QVariant>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>

namespace dravel {

class Navigator;

struct RouteSettings {
    QString name;
    QVariant arguments;
};

// A screen on the navigator.
class Page : public QWidget {
    Q_OBJECT
public:
    // Every page rebuilds on each settings notification (a language change re-labels it).
    explicit Page(QWidget* parent = nullptr);

    const RouteSettings& route() const { return _route; }
    Navigator* navigator() const { return _navigator; }
    // The page is on the navigator and on top (not being removed).
    bool isCurrent() const;
    // Still on the navigator (the "still shown" check after an awaited step).
    bool isMounted() const { return _mounted; }

    // The system back action (Escape): pops the page by default.
    virtual void handleBack();
    // The settings changed: rebuild texts and values (the root rebuilds every screen).
    virtual void rebuild() {}

private:
    friend class Navigator;
    RouteSettings _route;
    Navigator* _navigator = nullptr;
    bool _mounted = false;
};

class Navigator : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kForwardMs = 200;
    static constexpr qint64 kReverseMs = 150;

    enum class Remove { none, clear, keepFirst };
    using RouteBuilder = std::function<Page*(const RouteSettings&)>;

    explicit Navigator(RouteBuilder builder, QWidget* parent = nullptr);
    ~Navigator() override;

    // Builds and pushes a route; the future finishes with the value it is popped with (an
    // invalid QVariant when it is removed otherwise).
    QFuture<QVariant> push(const QString& name, const QVariant& arguments = {});
    QFuture<QVariant> pushAndRemove(const QString& name, const QVariant& arguments, Remove remove);
    // Pops the top page with a value; the bottom page is never popped.
    bool pop(const QVariant& result = {});
    bool canPop() const { return _stack.size() > 1; }

    QList<Page*> pages() const;
    Page* top() const;
    QStringList routeNames() const;
    // A page fades in or out right now.
    bool transitioning() const;

    // The navigator behind the application's root (rootNavigatorKey); nullptr before the root
    // exists and after it is gone.
    static Navigator* root();
    static void setRoot(Navigator* navigator);

signals:
    // The top route changed (after a push or a pop).
    void routeChanged(const QString& name);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    struct Entry {
        QPointer<Page> page;
        std::shared_ptr<QPromise<QVariant>> promise;
    };
    struct Fade;

    void _finish(Entry& entry, const QVariant& value);
    void _fade(Page* page, double from, double to, qint64 ms, std::function<void()> done);
    void _showOnlyTop();

    RouteBuilder _builder;
    QList<Entry> _stack;
    std::vector<std::unique_ptr<Fade>> _fades;
};

} // namespace dravel
