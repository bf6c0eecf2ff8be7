/*
 * Holds the look of the widgets: colours, font construction, and the lookup that finds the skin in
 * force. An AppSkin widget carries a skin for the subtree below it, and GameSkin::of walks up from
 * a widget to the nearest one, falling back to a shared default.
 */
#include "morvane/skin.h"

#include <QtCore/QDirIterator>
#include <QtGui/QFontDatabase>
#include <QtWidgets/QVBoxLayout>

namespace morvane {

namespace {
GameSkin& defaultSkin() {
    static GameSkin skin;
    return skin;
}

QFont makeFont(const QString& family, double pixelSize, int weight, double letterSpacing) {
    QFont font;
    // The family, then what it is mapped onto (QFont::insertSubstitution), then a safe fallback.
    QStringList families{family};
    // Order matters, as Qt tries the families from first to last.
    families << QFont::substitutes(family);
    families << QStringLiteral("DejaVu Sans") << QStringLiteral("Liberation Sans");
    font.setFamilies(families);
    // Qt rejects pixel sizes of zero or less, so the rounded size is kept at 1 or above: 13.6
    // gives 14, and 0.2 gives 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 100, 900)));
    if (letterSpacing != 0.0) font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}
} // namespace

QColor GameSkin::darken(double t) const {
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgbF(static_cast<float>(danger.redF() * (1 - t)),
                            static_cast<float>(danger.greenF() * (1 - t)),
                            static_cast<float>(danger.blueF() * (1 - t)), danger.alphaF());
}

QFont GameSkin::display(double pixelSize, int weight, double letterSpacing) const {
    return makeFont(displayFont, pixelSize, weight, letterSpacing);
}

QFont GameSkin::body(double pixelSize, int weight, double letterSpacing) const {
    return makeFont(bodyFont, pixelSize, weight, letterSpacing);
}

QPalette GameSkin::palette() const {
    QPalette p;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, backgroundGradient[1]);
        p.setColor(group, QPalette::WindowText, textColor);
        p.setColor(group, QPalette::Base, dialogColor);
        p.setColor(group, QPalette::AlternateBase, panelGradient[0]);
        p.setColor(group, QPalette::Text, textColor);
        p.setColor(group, QPalette::Button, panelGradient[0]);
        p.setColor(group, QPalette::ButtonText, textColor);
        p.setColor(group, QPalette::Highlight, accent);
        p.setColor(group, QPalette::HighlightedText, Qt::black);
        p.setColor(group, QPalette::ToolTipBase, dialogColor);
        p.setColor(group, QPalette::ToolTipText, textColor);
        p.setColor(group, QPalette::PlaceholderText, mutedText);
        p.setColor(group, QPalette::Link, accent);
        p.setColor(group, QPalette::Mid, borderColor);
    }
    // Must follow the loop, which writes the normal text colours into the Disabled group too.
    p.setColor(QPalette::Disabled, QPalette::WindowText, mutedText);
    p.setColor(QPalette::Disabled, QPalette::Text, mutedText);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, mutedText);
    return p;
}

const GameSkin& GameSkin::of(const QWidget* widget) {
    // The walk starts at the widget itself, so an AppSkin finds its own skin. A null widget gets
    // the default.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* holder = qobject_cast<const AppSkin*>(w)) return holder->skin();
    }
    return defaultSkin();
}

// Assigns into the shared object, so references to the default obtained earlier show the new
// values.
void GameSkin::setDefault(const GameSkin& skin) { defaultSkin() = skin; }

AppSkin::AppSkin(const GameSkin& skin, QWidget* child, QWidget* parent)
    : QWidget(parent), _skin(skin) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child) setChild(child);
}

void AppSkin::setChild(QWidget* child) {
    if (_child) {
        layout()->removeWidget(_child);
        // Deferred deletion lets the old child be replaced from inside one of its own signal
        // handlers.
        _child->deleteLater();
    }
    _child = child;
    if (child) layout()->addWidget(child);
}

QStringList registerFontsIn(const QString& directory) {
    QStringList families;
    QDirIterator it(directory, {QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const int id = QFontDatabase::addApplicationFont(it.next());
        // A negative id means Qt could not load the file; it is skipped and the scan goes on.
        if (id >= 0) families << QFontDatabase::applicationFontFamilies(id);
    }
    // Several files, such as regular and bold, can report the same family.
    families.removeDuplicates();
    return families;
}

} // namespace morvane
