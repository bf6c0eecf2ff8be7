#pragma once
// Where the files the program reads at run time live: the assets/ folder. One resolver for the
// whole program, so the table, the sounds, the neural model and the screens agree on it.
//
// The folder is found, in this order:
//   1. the folder set with setRoot() (tests point it at a fixture);
//   2. the DRAVEL_ASSETS environment variable, when it names an existing folder;
//   3. assets/ beside the executable, or beside one of its parent folders (a build tree keeps
//      a link to the source assets at its top, the binaries live a few levels below);
//   4. ../share/dravel/assets relative to the executable (an installed program);
//   5. the assets/ folder of the source tree this program was built from.
// A folder counts only when it holds "deck.json", so an unrelated assets/ folder is skipped.
// Only QtCore: the engine and the server-side tools may use it without a GUI.

#include <QString>

namespace dravel {

class AssetResolver {
  public:
    // The assets folder, without a trailing slash; empty when none was found.
    static QString root();
    // root() + "/" + relative, for example path("images/deck.png").
    static QString path(const QString& relative);
    // Overrides the search; an empty text restores it.
    static void setRoot(const QString& folder);
    // Whether the folder looks like an assets folder (holds deck.json).
    static bool isAssetsFolder(const QString& folder);
};

} // namespace dravel
